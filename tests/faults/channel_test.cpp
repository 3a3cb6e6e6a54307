// A job of the output channel that fails at its very end, when the last
// bytes are handed over: the drop takes the whole job back out.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faults/faults_support.h"
#include "printer/devices.h"
#include "platform/errors.h"

namespace {

using klgtest::readFile;
using klgtest::writeFile;

struct Case {
  const char* name;
  const char* destination;   // LPT1: is the capture file
  klg::FileWrite how;
  bool oldFile;              // an earlier file stands there
};

const Case kCases[] = {
    {"new numbered file", "PRINTSPC.1", klg::FileWrite::Create, false},
    {"capture file appended", "LPT1:", klg::FileWrite::Create, true},
    {"replacing file", "SAMPLE.SUR", klg::FileWrite::Replace, true},
    {"appended file", "OTHER.SUR", klg::FileWrite::Append, true},
};

const std::string kOld(600, 'o');
constexpr rlim_t kLimit = 1000;

std::string hostFile(const klgtest::TempDir& dir, const Case& c) {
  return dir.file(std::string(c.destination) == "LPT1:" ? "capture.prn" : c.destination);
}

TEST(ChannelJobs, AJobThatFailsAtItsEndLeavesNothingOfItself) {
  klgtest::TempDir dir;
  for (const Case& c : kCases)
    if (c.oldFile) writeFile(hostFile(dir, c), kOld);
  // The module's own handling of the file-size signal, in a child whose
  // limit the bytes of each job pass only when the job ends.
  pid_t pid = ::fork();
  if (pid == 0) {
    klg::installSignalHandling();
    rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    klg::Settings s;
    s.workDir = dir.path;
    s.lpt1 = hostFile(dir, kCases[1]);
    klg::Console console;
    int wrong = 0;
    for (size_t i = 0; i < std::size(kCases); ++i) {
      klg::OutputChannel ch;
      const Case& c = kCases[i];
      bool ok = klg::channelOpen(ch, s, console, c.destination, c.how) == 0 &&
                klg::channelWrite(ch, std::string(kLimit + 1, 'n')) == 0 &&
                klg::channelEndJob(ch) == klg::kErrDiskFull;
      klg::channelDrop(ch);
      if (!ok) wrong |= 1 << i;
    }
    ::_exit(wrong);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WEXITSTATUS(status) & (1 << i), 0) << "the end of the job did not report a full disk";
    if (c.oldFile) EXPECT_EQ(readFile(hostFile(dir, c)), kOld);
    else EXPECT_FALSE(klgtest::exists(hostFile(dir, c)));
  }
  EXPECT_EQ(faulttest::temporaries(dir.path), std::vector<std::string>{});
}

}  // namespace
