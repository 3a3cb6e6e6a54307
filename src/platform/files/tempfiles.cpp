#include "platform/files/tempfiles.h"

#include <signal.h>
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
Temporary gTemporary;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction gPrevious[NSIG];
bool gInstalled = false;

void removeTemporary() {
  if (!gTemporary.set) return;
  gTemporary.set = 0;
  ::unlink(gTemporary.path);
}

// Async-signal-safe: unlink, sigaction and raise only.
void onEndingSignal(int sig) {
  int savedErrno = errno;
  removeTemporary();
  sigaction(sig, &gPrevious[sig], nullptr);
  raise(sig);  // the previous handler, or the default end, once this returns
  errno = savedErrno;
}

// Its only purpose is that the signal no longer ends the module: the
// write that passed the limit then fails with EFBIG.
void onFileSizeLimit(int) {}

}  // namespace

void temporaryInUse(const char* path) {
  gTemporary.set = 0;
  size_t n = std::strlen(path);
  if (n >= sizeof gTemporary.path) return;
  std::memcpy(gTemporary.path, path, n + 1);
  gTemporary.set = 1;
}

void temporaryDone() { gTemporary.set = 0; }

void installSignalHandling() {
  if (gInstalled) return;
  gInstalled = true;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onFileSizeLimit;
  sigaction(SIGXFSZ, &sa, nullptr);
  for (int sig : kEndingSignals) {
    sigaction(sig, nullptr, &gPrevious[sig]);
    if (gPrevious[sig].sa_handler == SIG_IGN) continue;  // e.g. under nohup
    struct sigaction end {};
    end.sa_handler = onEndingSignal;
    sigemptyset(&end.sa_mask);
    end.sa_flags = SA_ONSTACK;
    sigaction(sig, &end, nullptr);
  }
}

}  // namespace klg
