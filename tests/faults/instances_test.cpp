// Two instances of the module on one installation at once. One runs in
// this process and is held at a key it waits for, while the other runs as
// a whole program from start to end; then the first goes on.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faults/faults_support.h"
#include "platform/screen/keyscript.h"

namespace {

using klgtest::Frame;
using klgtest::Install;
using klgtest::readFile;
using klgtest::RunOptions;

// The keys the module waits for in a script: every item but snaps, poll
// keys and the pause, which in these scripts a scan's look takes.
int waitedKeys(const std::string& keys) {
  std::vector<klg::ScriptItem> items;
  std::string error;
  if (!klg::parseKeyScript(keys, items, error)) return -1;
  int n = 0;
  for (const auto& item : items)
    if (item.kind == klg::ScriptItem::Kind::Key && !item.key.pause) ++n;
  return n;
}

// The keys `held` then `rest` for the instance in this process; the other
// instance runs its whole script `other` when this one has taken the last
// key of `held` and waits for the first of `rest`.
struct HeldRun {
  klgtest::RunOutcome first;
  std::vector<Frame> second;
  int secondStatus = -1;
  bool secondRan = false;
};

HeldRun runHeld(const Install& inst, const std::string& held, const std::string& rest,
                const std::string& other, const std::function<void()>& whileHeld = {}) {
  HeldRun run;
  int at = waitedKeys(held) + 1;
  RunOptions options;
  options.beforeKey = [&](int n) {
    if (n != at) return;
    run.secondStatus = klgtest::runProgram(inst.dir.path, other, &run.second);
    run.secondRan = true;
    if (whileHeld) whileHeld();
  };
  run.first = klgtest::runModule(inst.dir.path, held + rest, options);
  return run;
}

// Frames were logged (the scripts snap), and none shows an error report.
void expectNoError(const std::vector<Frame>& frames, const char* which) {
  SCOPED_TRACE(which);
  EXPECT_FALSE(frames.empty());
  for (const Frame& f : frames)
    for (const std::string& line : f.lines)
      EXPECT_EQ(line.find("rror"), std::string::npos) << line;
}

// Formats 7, 8 and 9 of the driver file, which holds these nine only, and
// both runs without an error report.
void expectLastThree(const Install& inst, const HeldRun& run, const std::vector<std::string>& titles) {
  ASSERT_TRUE(run.secondRan);
  std::string drivers = readFile(inst.file("FDRIVERS.KLG"));
  ASSERT_EQ(drivers.size(), 9u * 102u);
  for (int n = 7; n <= 9; ++n)
    EXPECT_EQ(drivers.substr(static_cast<size_t>(n - 1) * 102, 10), titles[static_cast<size_t>(n - 7)]);
  expectNoError(run.first.frames, "the held instance");
  expectNoError(run.second, "the other instance");
}

// Update the current format: a new title, the codes as they are, F10 (back
// at the menu).
std::string retitle(const std::string& text) { return "U" + text + "<Enter><F10><Snap>"; }

TEST(TwoInstances, FormatsAddedByBothAreKept) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");  // the driver file made once
  // Both have counted 7 formats when the other adds its format 8.
  HeldRun run = runHeld(inst, "7", "A" + retitle("FIRST"), "7A" + retitle("SECOND"));
  EXPECT_EQ(run.secondStatus, 3);
  expectLastThree(inst, run, {"SAMPLE    ", "SECOND    ", "FIRST     "});
  EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());
}

TEST(TwoInstances, AnEditAndAnAddOfTheOtherAreBothKept) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  // The first edits format 7 and is held just before its F10; the other
  // adds format 8 meanwhile. The first then saves and adds one more.
  HeldRun run = runHeld(inst, "7UEDITED<Enter>", "<F10>A" + retitle("LATER"),
                        "7A" + retitle("OTHER"));
  expectLastThree(inst, run, {"EDITED    ", "OTHER     ", "LATER     "});
}

TEST(TwoInstances, TheTwentiethFormatOfTheOtherStopsAnAdd) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  std::string others;
  for (int n = 8; n <= 20; ++n) others += "A";
  HeldRun run = runHeld(inst, "7", "A<Snap>", "7" + others);
  ASSERT_TRUE(run.secondRan);
  EXPECT_EQ(readFile(inst.file("FDRIVERS.KLG")).size(), 20u * 102u);
  bool refused = false;
  for (const std::string& line : run.first.last().lines)
    if (line.find("Cannot exceed 20.  Press <Enter> ") != std::string::npos) refused = true;
  EXPECT_TRUE(refused);
}

TEST(TwoInstances, AddsOfBothRunningFreelyAtOnceAreAllKept) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  // Two programs started together, six Adds each, no hold.
  struct Run {
    klgtest::TempDir logs;
    pid_t pid = -1;
  } runs[2];
  for (Run& r : runs) {
    klgtest::writeFile(r.logs.file("keys"), "7AAAAAA<Snap>");
    std::string cmd = "cd '" + inst.dir.path + "' && exec env KLG_DATE=" + klgtest::kTestDate + " '" +
                      KLG_MODULE_PROGRAM + "' --keys '" + r.logs.file("keys") + "' --screen-log '" +
                      r.logs.file("log") + "' </dev/null >/dev/null 2>&1";
    r.pid = ::fork();
    if (r.pid == 0) {
      ::alarm(10);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  for (Run& r : runs) {
    int status = 0;
    ASSERT_EQ(::waitpid(r.pid, &status, 0), r.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    expectNoError(klgtest::parseScreenLog(readFile(r.logs.file("log"))), "an instance");
  }
  std::string drivers = readFile(inst.file("FDRIVERS.KLG"));
  ASSERT_EQ(drivers.size(), 19u * 102u);
  for (int n = 8; n <= 19; ++n) EXPECT_EQ(drivers.substr(static_cast<size_t>(n - 1) * 102, 10), "UNASSIGNED") << n;
  EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());
}

// Ignore the offer of the old .SUR file, then the index of all persons to
// a new .SUR file; the pause holds the index with its temporary written.
const std::string kIndexToFile = "<Esc>" "135<Enter><Enter>" "<Enter><Enter><Enter>";

TEST(TwoInstances, EachKeepsItsOwnTemporary) {
  Install inst(300);
  klgtest::runModule(inst.dir.path, "");
  klgtest::writeFile(inst.file("SAMPLE.SUR"), "old\r\n");
  // A temporary of a process that lives (pid 1) is not a stale one.
  const std::string live = inst.file("SAMPLE.SUR.1.klgtmp");
  klgtest::writeFile(live, "another instance's");
  const std::string mine = inst.file("SAMPLE.SUR." + std::to_string(::getpid()) + ".klgtmp");
  bool mineAfterOther = false;
  HeldRun run = runHeld(
      inst, kIndexToFile + "<Pause>", "x<Snap><Enter><Snap>", kIndexToFile + "<Snap><Enter><Snap>", [&] {
        mineAfterOther = klgtest::exists(mine);
      });
  // The hold came while this instance's index was being written.
  ASSERT_TRUE(run.secondRan);
  EXPECT_TRUE(mineAfterOther) << "the other instance removed the temporary of this one";
  expectNoError(run.first.frames, "the held instance");
  expectNoError(run.second, "the other instance");
  EXPECT_EQ(run.secondStatus, 3);
  std::string index = readFile(inst.file("SAMPLE.SUR"));
  EXPECT_GT(index.size(), 300u * 20u);
  EXPECT_EQ(index.find("old"), std::string::npos);
  EXPECT_FALSE(klgtest::exists(mine));
  EXPECT_EQ(readFile(live), "another instance's");
  EXPECT_EQ(faulttest::temporaries(inst.dir.path), std::vector<std::string>{"SAMPLE.SUR.1.klgtmp"});
}

// Another process holds the lock of the driver file for the whole run:
// each change waits with a line that says so, Esc gives it up with a
// message, nothing is written and "saved" is never shown; the editor goes
// on with the edit and the menu with the count it had.
TEST(TwoInstances, EscGivesUpAChangeWhileAnotherProcessHoldsTheDriverFile) {
  Install inst;
  klgtest::runModule(inst.dir.path, "");
  const std::string drivers = inst.file("FDRIVERS.KLG");
  const std::string before = readFile(drivers);
  int locked[2], release[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    ::alarm(20);
    ::close(locked[0]);
    ::close(release[1]);
    int fd = ::open(drivers.c_str(), O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
    if (::write(locked[1], "L", 1) != 1) ::_exit(3);
    char end;
    ::_exit(::read(release[0], &end, 1) == 0 ? 0 : 4);  // until the test closes its end
  }
  ::close(locked[1]);
  ::close(release[0]);
  char ready = 0;
  ASSERT_EQ(::read(locked[0], &ready, 1), 1);
  const std::string waiting =
      klgtest::row80("FDRIVERS.KLG is in use by another run: waiting (<Esc> gives up)");
  const std::string givenUp = "FDRIVERS.KLG is in use by another run: not changed. Press <Enter> ";
  // F10 in the codes, F10 in the title entry, then Add and Erase from the menu.
  klgtest::RunOutcome run = klgtest::runModule(
      inst.dir.path,
      "7UEDITED<Enter><F10><Poll:x><Poll:Esc><Snap><Enter><Snap>"
      "<Up><F10><Poll:Esc><Enter><Snap><Esc><Snap>"
      "A<Poll:Esc><Enter><Snap>"
      "E<Enter><Poll:Esc><Enter><Snap>");
  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(run.result.status, 3);
  ASSERT_EQ(run.frames.size(), 7u);
  EXPECT_EQ(run.frames[0].row_(25).substr(0, givenUp.size() + 1), givenUp + "_");
  // The editor again, the edit kept, the message gone.
  EXPECT_EQ(run.frames[1].row_(5).substr(10, 10), "EDITED    ");
  EXPECT_EQ(run.frames[1].row_(25), klgtest::row80(""));
  EXPECT_EQ(run.frames[1].row_(22).substr(10, 38), "(Press <F10> to Save or <Esc> to Exit)");
  // The title entry again, its cursor on the title's first letter.
  EXPECT_EQ(run.frames[2].row_(5).substr(10, 10), "_DITED    ");
  EXPECT_EQ(run.frames[2].row_(25), klgtest::row80(""));
  for (size_t f : {3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(f);
    EXPECT_NE(run.frames[f].row_(11).find("Record Count = 7 , Current Record = 7 , Title: EDITED"),
              std::string::npos)
        << run.frames[f].row_(11);
  }
  int waits = 0;
  for (const Frame& f : run.shown) {
    if (f.row_(25) == waiting) ++waits;
    for (const std::string& line : f.lines) EXPECT_EQ(line.find("saved"), std::string::npos) << line;
  }
  EXPECT_EQ(waits, 4) << "each change shows that it waits";
  for (const Frame& f : run.frames)
    for (const std::string& line : f.lines) EXPECT_EQ(line.find("saved"), std::string::npos) << line;
  EXPECT_EQ(readFile(drivers), before);
  EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());
}

}  // namespace
