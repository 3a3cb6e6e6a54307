#include "platform/files/tempfiles.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace klg {
namespace {

// Plain data, as the handlers read it: the path is complete before `set`
// is raised and `set` is lowered before the path changes.
struct Temporary {
  char path[PATH_MAX] = {};
  volatile sig_atomic_t set = 0;
};
constexpr int kSlots = 6;
Temporary gTemporaries[kSlots];

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};
volatile sig_atomic_t gCommandGroup = 0;
struct sigaction gPrevious[NSIG];
bool gInstalled = false;

void removeTemporaries() {
  for (Temporary& t : gTemporaries) {
    if (!t.set) continue;
    t.set = 0;
    ::unlink(t.path);
  }
}

bool setSlot(Temporary& t, const char* path) {
  t.set = 0;
  size_t n = std::strlen(path);
  if (n >= sizeof t.path) return false;
  std::memcpy(t.path, path, n + 1);
  t.set = 1;
  return true;
}

// Async-signal-safe: unlink, kill, waitid, poll, sigaction and raise only.
void onEndingSignal(int sig) {
  int savedErrno = errno;
  removeTemporaries();
  if (gCommandGroup > 0) endCommandGroup(static_cast<int>(gCommandGroup));
  sigaction(sig, &gPrevious[sig], nullptr);
  raise(sig);  // the previous handler, or the default end, once this returns
  errno = savedErrno;
}

// Its only purpose is that the signal no longer ends the module: the
// write that passed the limit then fails with EFBIG.
void onFileSizeLimit(int) {}

}  // namespace

int temporaryAdd(const char* path) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gTemporaries[slot].set) continue;
    return setSlot(gTemporaries[slot], path) ? slot : -1;
  }
  return -1;
}

void temporaryRemove(int slot) {
  if (slot >= 0 && slot < kSlots) gTemporaries[slot].set = 0;
}

void commandGroupInUse(int pgid) { gCommandGroup = pgid; }

bool childEnded(int pid) {
  siginfo_t info{};
  int got = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  return (got == 0 && info.si_pid == pid) || (got != 0 && errno == ECHILD);
}

// The leader is not waited for here, so its group's id cannot be taken by
// another process before the last kill.
void endCommandGroup(int pgid) {
  auto leader = static_cast<pid_t>(pgid);
  ::kill(-leader, SIGTERM);
  for (int waited = 0; waited < kCommandGraceMs && !childEnded(pgid); waited += 10)
    ::poll(nullptr, 0, 10);
  ::kill(-leader, SIGKILL);
}

void installSignalHandling() {
  if (gInstalled) return;
  gInstalled = true;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onFileSizeLimit;
  sigaction(SIGXFSZ, &sa, nullptr);
  struct sigaction end {};
  end.sa_handler = onEndingSignal;
  sigemptyset(&end.sa_mask);
  end.sa_flags = SA_ONSTACK;
  // Each handler is set by the call that reads the one before it. The
  // signals are held back meanwhile, so that one ignored before (e.g.
  // under nohup) never reaches ours: its ignoring is put back at once, which
  // drops it if it came in between.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  for (int sig : kEndingSignals) {
    sigaction(sig, &end, &gPrevious[sig]);
    if (gPrevious[sig].sa_handler == SIG_IGN) sigaction(sig, &gPrevious[sig], nullptr);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace klg
