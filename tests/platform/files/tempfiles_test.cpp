// The signal clean-up of the files a run has not finished: a signal that
// ends the module takes each file still registered away, and only those.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files/tempfiles.h"
#include "support/e2e.h"

namespace {

TEST(SignalCleanUp, ASignalTakesAwayEveryFileStillRegisteredAndNoOther) {
  klgtest::TempDir dir;
  constexpr int kFiles = 7;  // one more than the clean-up holds
  for (int i = 0; i < kFiles; ++i) klgtest::writeFile(dir.file("f" + std::to_string(i)), "x");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGTERM, SIG_DFL);
    klg::installSignalHandling();
    int slots[kFiles];
    for (int i = 0; i < kFiles; ++i) slots[i] = klg::temporaryAdd(dir.file("f" + std::to_string(i)).c_str());
    if (slots[kFiles - 1] != -1) ::_exit(2);  // the seventh finds no room
    // Done with, the first slot among them: no longer the signal's.
    klg::temporaryRemove(slots[0]);
    klg::temporaryRemove(slots[2]);
    // A slot let go is taken again by the next file.
    if (klg::temporaryAdd(dir.file("f" + std::to_string(kFiles - 1)).c_str()) != slots[0]) ::_exit(4);
    klg::temporaryRemove(slots[0]);
    ::raise(SIGTERM);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    bool kept = i == 0 || i == 2 || i == kFiles - 1;
    EXPECT_EQ(klgtest::exists(dir.file("f" + std::to_string(i))), kept);
  }
}

TEST(SignalCleanUp, ASignalIgnoredBeforeStaysIgnoredAndTheOthersAreTaken) {
  klgtest::TempDir dir;
  klgtest::writeFile(dir.file("t"), "x");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGHUP, SIG_IGN);  // as under nohup
    ::signal(SIGTERM, SIG_DFL);
    klg::installSignalHandling();
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) != 0 || hup.sa_handler != SIG_IGN) ::_exit(2);
    sigset_t held;
    if (::sigprocmask(SIG_BLOCK, nullptr, &held) != 0 || sigismember(&held, SIGTERM)) ::_exit(4);
    if (klg::temporaryAdd(dir.file("t").c_str()) < 0) ::_exit(5);
    ::raise(SIGHUP);
    ::raise(SIGTERM);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_NE(::access(dir.file("t").c_str(), F_OK), 0);
}

}  // namespace
