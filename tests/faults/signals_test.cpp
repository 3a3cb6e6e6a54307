// The module ended by a signal while it writes a large surname index, and
// a file-size limit met in the terminal back end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "faults/faults_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using klgtest::Install;
using klgtest::readFile;
using klgtest::writeFile;

// The module program started from /bin/sh in `dir` with default signal
// handling, its screen log thrown away.
pid_t startInShell(const std::string& dir, const std::string& keysPath,
                   const std::string& settings = "") {
  std::string cmd = "cd '" + dir + "' && exec env " + settings + " KLG_DATE=" +
                    std::string(klgtest::kTestDate) +
                    " '" + KLG_MODULE_PROGRAM + "' --keys '" + keysPath +
                    "' --screen-log /dev/null </dev/null >/dev/null 2>&1";
  pid_t pid = ::fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

long fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Waits until the file has at least `bytes`; false when the process ended
// first or it takes too long.
bool waitForGrowth(pid_t pid, const std::string& path, long bytes) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    if (fileSize(path) >= bytes) return true;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

constexpr int kPersons = 32767;

std::string oldIndex() {
  std::string text;
  for (int n = 1; n <= 3; ++n) text += "OLD INDEX LINE " + std::to_string(n) + std::string(64, ' ') + "\r\n";
  return text;
}

// Ignore the offer of the old .SUR file, then item 1, all persons to a new
// .SUR file: the start, the end and the confirmation by Enter.
const std::string kWholeIndexToFile = "<Esc>" "135<Enter><Enter>" "<Enter><Enter><Enter>";

TEST(SignalsDuringTheSurnameIndex, TheOldIndexStaysByteForByte) {
  Install inst(kPersons);
  klgtest::runModule(inst.dir.path, "");  // the driver file made once
  writeFile(inst.file("SAMPLE.SUR"), oldIndex());
  const std::string sur = inst.file("SAMPLE.SUR");
  // A run's temporary carries its process id.
  auto temporaryOf = [&sur](pid_t pid) { return sur + "." + std::to_string(pid) + ".klgtmp"; };
  pid_t killedRun = -1;
  klgtest::TempDir keys;
  writeFile(keys.file("keys"), kWholeIndexToFile);
  struct Case {
    const char* name;
    int sig;
    bool temporaryRemoved;  // kill -9 leaves it for the next write to remove
  } cases[] = {{"SIGKILL", SIGKILL, false}, {"SIGTERM", SIGTERM, true}, {"SIGHUP", SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (killedRun > 0) std::filesystem::remove(temporaryOf(killedRun));  // what an earlier case left
    pid_t pid = startInShell(inst.dir.path, keys.file("keys"));
    ASSERT_GT(pid, 0);
    const std::string temporary = temporaryOf(pid);
    // Past the first 64 KiB piece of about 2.6 MB.
    bool midway = waitForGrowth(pid, temporary, 65536);
    ::kill(pid, c.sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(midway) << "the run ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_EQ(readFile(sur), oldIndex());
    EXPECT_EQ(klgtest::exists(temporary), !c.temporaryRemoved);
    if (c.sig == SIGKILL) killedRun = pid;
  }
  // The next index to the same file removes what kill -9 left (its process
  // is gone), and the new index replaces the old one whole.
  ASSERT_GT(killedRun, 0);
  const std::string left = temporaryOf(killedRun);
  writeFile(left, "left by a run that was killed");
  klgtest::runModule(inst.dir.path, kWholeIndexToFile);
  EXPECT_FALSE(klgtest::exists(left));
  std::string index = readFile(sur);
  EXPECT_GT(index.size(), 2000000u);
  EXPECT_EQ(index.size() % 82, 0u);
  EXPECT_EQ(index.find("OLD INDEX"), std::string::npos);
}

// All persons listed to the next numbered file, PRINTSPC.1 (about 12 MB).
const std::string kWholeListingToFile = "35<Enter>2";

TEST(SignalsDuringAListing, NoPartOfTheNumberedFileIsLeft) {
  Install inst(kPersons);
  klgtest::runModule(inst.dir.path, "");
  // No questions before the listing.
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "Y");
  const std::string file = inst.file("PRINTSPC.1");
  klgtest::TempDir keys;
  writeFile(keys.file("keys"), kWholeListingToFile);
  struct Case {
    const char* name;
    int sig;
    bool left;  // kill -9 gives the module no chance to remove it
  } cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGINT", SIGINT, false},
               {"SIGKILL", SIGKILL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file);
    pid_t pid = startInShell(inst.dir.path, keys.file("keys"));
    ASSERT_GT(pid, 0);
    bool midway = waitForGrowth(pid, file, 65536);
    ::kill(pid, c.sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(midway) << "the run ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_EQ(klgtest::exists(file), c.left);
    EXPECT_FALSE(klgtest::exists(inst.file("PRINTSPC.2")));
  }
  // A listing that is let finish keeps its file.
  std::filesystem::remove(file);
  klgtest::runModule(inst.dir.path, kWholeListingToFile);
  EXPECT_GT(fileSize(file), 10000000);
}

// A print command runs in a process group of its own, so the signal that
// ends the module does not reach it; the module ends it, so that a job cut
// short is not printed half-done.
TEST(SignalsDuringAListing, APrintCommandsJobCutShortIsNotPrinted) {
  Install inst(kPersons);
  klgtest::runModule(inst.dir.path, "");
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "Y");
  klgtest::TempDir keys;
  writeFile(keys.file("keys"), "3<Enter>2<Enter>");
  const std::string job = inst.file("job.prn"), printed = inst.file("printed");
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(job);
    std::filesystem::remove(printed);
    pid_t pid = startInShell(inst.dir.path, keys.file("keys"),
                             "KLG_LPT1='|cat >job.prn && touch printed'");
    ASSERT_GT(pid, 0);
    bool midway = waitForGrowth(pid, job, 65536);
    ::kill(pid, sig);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(midway) << "the run ended before it could be interrupted";
    // A command left running would see the end of its input at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(klgtest::exists(printed));
  }
}

// ---------------------------------------------------------- the terminal

// The module on the slave side of a fresh pseudo-terminal, started from a
// shell that first sets the file-size limit.
struct TerminalRun {
  int master = -1, slave = -1;
  pid_t pid = -1;
  termios before{};
  std::string output;

  TerminalRun(const std::string& dir, const std::string& shellSetUp) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    std::string name = ::ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &ws);
    slave = ::open(name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || ::tcgetattr(slave, &before) != 0) return;
    std::string cmd = "cd '" + dir + "' && " + shellSetUp + " && exec env TERM=xterm KLG_DATE=" +
                      std::string(klgtest::kTestDate) + " '" + KLG_MODULE_PROGRAM + "'";
    pid = ::fork();
    if (pid == 0) {
      ::close(master);
      ::setsid();
      int tty = ::open(name.c_str(), O_RDWR);
      ::ioctl(tty, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(tty, fd);
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(sig, SIG_DFL);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    for (int fd : {master, slave})
      if (fd >= 0) ::close(fd);
  }

  void pump(int ms) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
      char buf[8192];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) output.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads until the output has shown the text; false after a few seconds.
  bool shows(const std::string& text) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (output.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      pump(20);
    }
    return true;
  }
  void type(const std::string& keys) {
    [[maybe_unused]] ssize_t n = ::write(master, keys.data(), keys.size());
  }
  // The wait status once the module has ended.
  int end() {
    int status = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() > deadline) return -1;
      pump(10);
    }
    pid = -1;
    return status;
  }
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(FileSizeLimitInTheTerminal, AListingToAFileIsToldAndTheTerminalComesBack) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "N");
  inst.setLine("PROGINFO.KLG", 58, "1");
  writeFile(inst.file("KLGMMENU"), "#!/bin/sh\nexit 0\n");
  ::chmod(inst.file("KLGMMENU").c_str(), 0755);
  TerminalRun run(inst.dir.path, "ulimit -f 1");
  ASSERT_GT(run.pid, 0);
  // The screen is drawn by cursor moves over blanks: single words are found.
  ASSERT_TRUE(run.shows("Menu:"));
  run.type("3");
  ASSERT_TRUE(run.shows("printer"));
  run.type("5\r2");  // to a file, then all PED records
  ASSERT_TRUE(run.shows("SPACE."));
  run.output.clear();
  run.type("\r");
  ASSERT_TRUE(run.shows("Menu:"));
  run.output.clear();
  run.type("\x1b");
  ASSERT_TRUE(run.shows("Return"));
  run.type("\r");  // the Modules Menu takes over
  int status = run.end();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  termios after{};
  ::tcgetattr(run.slave, &after);
  EXPECT_TRUE(sameModes(after, run.before));
  EXPECT_FALSE(klgtest::exists(inst.file("PRINTSPC.1")));
}

}  // namespace
