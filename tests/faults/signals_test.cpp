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
#include <random>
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

// Starts the run, stops it once `temporaryOf(pid)` is past its first 64 KiB
// piece and, while that temporary is still there, gives it `sig`. Runs take
// a few milliseconds: one that got through first is tried again after
// `reset`. The run's pid, its status in `status`; -1 when none could be
// interrupted.
template <typename TemporaryOf, typename Reset>
pid_t interruptMidway(const std::string& dir, const std::string& keysPath, int sig,
                      TemporaryOf temporaryOf, Reset reset, int& status) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    reset();
    pid_t pid = startInShell(dir, keysPath);
    if (pid <= 0) return -1;
    bool signalled = false;
    if (waitForGrowth(pid, temporaryOf(pid), 65536)) {
      ::kill(pid, SIGSTOP);
      signalled = ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status) &&
                  klgtest::exists(temporaryOf(pid));
      if (signalled) ::kill(pid, sig);
      ::kill(pid, SIGCONT);
    } else if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);  // it neither wrote nor ended
      ::waitpid(pid, &status, 0);
      return -1;
    } else {
      continue;  // it ended, reaped by the wait
    }
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (signalled) return pid;
  }
  return -1;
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
    int status = 0;
    pid_t pid = interruptMidway(inst.dir.path, keys.file("keys"), c.sig, temporaryOf,
                                [&] { writeFile(sur, oldIndex()); }, status);
    ASSERT_GT(pid, 0) << "no run could be interrupted midway";
    const std::string temporary = temporaryOf(pid);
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

// The driver file made once, and no questions before a listing.
void readyForListings(const Install& inst) {
  klgtest::runModule(inst.dir.path, "");
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "Y");
}

// The numbered files of a folder, temporaries left out.
std::vector<std::string> numberedFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("PRINTSPC.", 0) == 0 && name.find(".klgtmp") == std::string::npos) found.push_back(name);
  }
  return found;
}

std::string temporaryOf(const Install& inst, pid_t pid) {
  return inst.file("PRINTSPC." + std::to_string(pid) + ".klgtmp");
}

// The listing goes to a temporary of its own ("PRINTSPC.<pid>.klgtmp") and
// takes its numbered name only when it is done: a signal the module sees
// takes the temporary away, kill -9 leaves it for the next listing.
TEST(SignalsDuringAListing, NoPartOfTheNumberedFileIsLeft) {
  Install inst(kPersons);
  readyForListings(inst);
  klgtest::TempDir keys;
  writeFile(keys.file("keys"), kWholeListingToFile);
  struct Case {
    const char* name;
    int sig;
    bool temporaryLeft;  // kill -9 gives the module no chance to remove it
  } cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGINT", SIGINT, false},
               {"SIGKILL", SIGKILL, true}};
  std::vector<std::string> left;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    auto temporaryOfRun = [&inst](pid_t run) { return temporaryOf(inst, run); };
    // A run that got through left its numbered file.
    auto removeNumbered = [&inst] {
      for (const std::string& name : numberedFiles(inst.dir.path)) std::filesystem::remove(inst.file(name));
    };
    pid_t pid = interruptMidway(inst.dir.path, keys.file("keys"), c.sig, temporaryOfRun, removeNumbered, status);
    ASSERT_GT(pid, 0) << "no run could be interrupted midway";
    const std::string temporary = temporaryOf(inst, pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_EQ(numberedFiles(inst.dir.path), std::vector<std::string>{});
    EXPECT_EQ(klgtest::exists(temporary), c.temporaryLeft);
    if (c.temporaryLeft) left.push_back(temporary);
  }
  // A listing that is let finish keeps its file under the first number,
  // and clears what the killed run left.
  klgtest::runModule(inst.dir.path, kWholeListingToFile);
  EXPECT_GT(fileSize(inst.file("PRINTSPC.1")), 10000000);
  for (const std::string& t : left) EXPECT_FALSE(klgtest::exists(t)) << t;
  EXPECT_EQ(faulttest::temporaries(inst.dir.path), std::vector<std::string>{});
}

// kill -9 at random moments of a full-scale listing to a numbered file:
// never a numbered file cut short (one that is there is the whole
// listing), and the next listing leaves no temporary of a run that ended.
TEST(SignalsDuringAListing, KillNineAtRandomMomentsNeverLeavesACutOffNumberedFile) {
  Install inst(kPersons);
  readyForListings(inst);
  klgtest::TempDir keys;
  // The run ends with the listing (the script has no more keys): the file
  // is named as the run ends.
  writeFile(keys.file("keys"), kWholeListingToFile);
  auto started = Clock::now();
  pid_t pid = startInShell(inst.dir.path, keys.file("keys"));
  ASSERT_GT(pid, 0);
  ::waitpid(pid, nullptr, 0);
  const auto wholeRun = Clock::now() - started;
  const std::string listing = readFile(inst.file("PRINTSPC.1"));
  ASSERT_GT(listing.size(), 10000000u);
  std::filesystem::remove(inst.file("PRINTSPC.1"));

  const unsigned int runSeed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(runSeed));
  std::mt19937 random(runSeed);
  // Up to a little past the whole run, so that some kills come after the
  // file has its name.
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(wholeRun).count() * 11 / 10);
  int cutShort = 0;
  for (int attempt = 0; attempt < 21; ++attempt) {
    pid = startInShell(inst.dir.path, keys.file("keys"));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    for (const std::string& name : numberedFiles(inst.dir.path)) {
      EXPECT_EQ(name, "PRINTSPC.1");
      EXPECT_TRUE(readFile(inst.file(name)) == listing) << name << " cut short, attempt " << attempt;
      std::filesystem::remove(inst.file(name));
    }
    cutShort += klgtest::exists(temporaryOf(inst, pid));
  }
  EXPECT_GT(cutShort, 0) << "no kill landed in the middle of the listing";
  pid = startInShell(inst.dir.path, keys.file("keys"));
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), listing);
  EXPECT_EQ(faulttest::temporaries(inst.dir.path), std::vector<std::string>{});
}

// A print command runs in a process group of its own, so the signal that
// ends the module does not reach it; the module ends the whole group, so
// that a job cut short is not printed half-done: a pipeline too, and one
// that ignores SIGTERM (killed after a short grace).
TEST(SignalsDuringAListing, APrintCommandsWholeGroupEndsWithTheModule) {
  Install inst(kPersons);
  readyForListings(inst);
  klgtest::TempDir keys;
  writeFile(keys.file("keys"), "3<Enter>2<Enter>");
  const std::string job = inst.file("job.prn"), printed = inst.file("printed"), group = inst.file("group");
  struct Case {
    const char* name;
    std::string command;
    int sig;
  } cases[] = {
      {"a command, SIGTERM", "cat >job.prn && touch printed", SIGTERM},
      {"a command, SIGINT", "cat >job.prn && touch printed", SIGINT},
      // The shell alone ended would leave the pipeline to print what it got.
      {"a pipeline", "cat | { cat >job.prn; touch printed; }", SIGTERM},
      {"a pipeline that ignores SIGTERM", "trap \"\" TERM; cat | { cat >job.prn; touch printed; }", SIGTERM},
      {"one that ignores SIGHUP and SIGTERM", "trap \"\" HUP TERM; cat | { cat >job.prn; touch printed; }",
       SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& f : {job, printed, group}) std::filesystem::remove(f);
    pid_t pid = startInShell(inst.dir.path, keys.file("keys"),
                             "KLG_LPT1='|echo $$ >group; " + c.command + "'");
    ASSERT_GT(pid, 0);
    bool midway = waitForGrowth(pid, job, 65536);
    ::kill(pid, c.sig);
    auto sent = Clock::now();
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(midway) << "the run ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
    // None of its processes is left (a killed one may take a moment to be
    // gone on a busy machine): one left would see the end of its input at
    // once and print.
    pid_t leader = static_cast<pid_t>(std::stol(readFile(group)));
    auto deadline = Clock::now() + std::chrono::seconds(1);
    while (klgtest::livingInGroup(leader) > 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(klgtest::livingInGroup(leader), 0);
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
