// Two runs printing to one capture file at once: a job holds the file for
// its length, and a failed job takes out only what its own run wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "output/output_support.h"

namespace {

using namespace outputtest;
using klgtest::TempDir;

std::string repeated(const std::string& key, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += key;
  return out;
}

// Records 1 to 100: three pages. The run is held at its 51st record (on the
// second page, the first handed to the file) by a pause.
const std::string kHeldListing = "3<Enter>" "11<Enter>100<Enter><Enter>" + repeated("<Poll:x>", 50) +
                                 "<Pause>x" "<Esc>";
const std::string kOtherListing = "3<Enter>" "11<Enter>2<Enter><Enter>" "<Esc><Esc><Enter>";

// Fills the disk: nothing more can be added to a file that needs a new page.
void fillDisk(const std::string& path) {
  std::ofstream filler(path, std::ios::binary);
  const std::string block(4096, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
}

TEST(SharedCaptureFile, ASecondRunWaitsForTheJobAndAFailedJobTakesOutOnlyItsOwnBytes) {
  struct Case {
    const char* name;
    bool otherRun;    // a second module prints to the file meanwhile
    bool foreign;     // a program that takes no lock appends meanwhile
    bool heldFails;   // the held job then meets a full disk
  } cases[] = {
      {"both jobs whole, one after the other", true, false, false},
      {"the failed job goes, the other stays", true, false, true},
      {"what another program appended stays", false, true, true},
  };
  // The held run's job (the script ends before its way out, so no reset).
  const std::string held = capturedBytes(kHeldListing, 100);
  // The file's old bytes take the disk's first page up to 100 bytes short
  // of the held run's first page: its second page needs a new one.
  const size_t firstPage = held.find('\f') + 1;
  ASSERT_LT(firstPage + 100, 4096u);
  ASSERT_GT(held.size() - firstPage, 100u);
  const std::string old = std::string(4096 - firstPage - 100 - 2, 'o') + "\r\n";
  const std::string other = smallListing({{1, "Frederick"}, {2, "Martha"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir where;
    klgtest::SmallDisk disk(where.file("disk"), "16k");
    if (!disk.mounted) GTEST_SKIP() << "a tmpfs cannot be mounted here (the test needs root)";
    const std::string capture = disk.path + "/capture.prn";
    klgtest::writeFile(capture, old);
    Install inst(100), second;
    smallFormat(inst);
    smallFormat(second);
    TempDir bin;
    klgtest::writeFile(bin.file("module"), "#!/bin/sh\nexec timeout -s KILL 10 '" +
                                               std::string(KLG_MODULE_PROGRAM) + "' \"$@\"\n");
    ::chmod(bin.file("module").c_str(), 0755);

    std::future<int> otherRun;
    bool otherWaited = false;
    std::string atHold;
    RunOptions options;
    options.lpt1 = capture;
    bool diskFullShown = false;
    options.atWait = [&](const Frame& f) {
      diskFullShown = diskFullShown || listingtest::frameHas(f, "OUT OF DISK SPACE. Press <Enter>");
      if (!atHold.empty() || f.row_(1) != row80("Press the <Esc> key to abort . . .")) return;
      atHold = readFile(capture);
      if (c.otherRun) {
        otherRun = std::async(std::launch::async, [&] {
          return klgtest::runProgram(second.dir.path, kOtherListing, nullptr,
                                     {{"KLG_LPT1", capture}}, bin.file("module"));
        });
        // Long enough for the other run to print two records, had it not
        // to wait for the held job.
        otherWaited = otherRun.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
      }
      if (c.foreign) {
        std::ofstream(capture, std::ios::app | std::ios::binary) << "FOREIGN\r\n";
      }
      if (c.heldFails) fillDisk(disk.path + "/filler");
    };
    runModule(inst.dir.path, kHeldListing, options);
    int otherStatus = c.otherRun ? otherRun.get() : 0;
    ::unlink((disk.path + "/filler").c_str());
    // The held run had handed its first page over when it was held.
    ASSERT_GT(atHold.size(), old.size());
    EXPECT_EQ(held.substr(0, atHold.size() - old.size()), atHold.substr(old.size()));
    const std::string now = readFile(capture);
    if (c.otherRun) {
      EXPECT_TRUE(otherWaited) << "the other run did not wait for the held job";
      EXPECT_EQ(otherStatus, 0);
    }
    if (!c.heldFails) {
      // The held job whole, then the other job whole; each run's reset on
      // its way out comes in between or after.
      EXPECT_EQ(now.substr(0, old.size() + held.size()), old + held);
      std::string rest = now.substr(std::min(now.size(), old.size() + held.size()));
      for (size_t at; (at = rest.find(kReset)) != std::string::npos;) rest.erase(at, kReset.size());
      EXPECT_EQ(rest, other);
      continue;
    }
    EXPECT_TRUE(diskFullShown);
    // With another program's bytes after the held job's first page, only
    // what the run wrote after them goes.
    EXPECT_EQ(now, c.otherRun ? old + other + kReset : atHold + "FOREIGN\r\n");
  }
}

}  // namespace

namespace {

// A run waiting for another run's job is not stuck: Esc gives the wait up as
// a printer fault that says why, and the held job is untouched.
TEST(SharedCaptureFile, EscGivesUpTheWaitForAnotherRunsJob) {
  TempDir where;
  const std::string capture = where.file("capture.prn");
  Install inst(100), second;
  smallFormat(inst);
  smallFormat(second);
  std::vector<Frame> frames;
  int status = -1;
  RunOptions options;
  options.lpt1 = capture;
  options.atWait = [&](const Frame& f) {
    if (status != -1 || f.row_(1) != row80("Press the <Esc> key to abort . . .")) return;
    status = klgtest::runProgram(second.dir.path,
                                 "3<Enter>" "11<Enter>2<Enter><Enter><Poll:Esc><Snap><Enter><Snap>",
                                 &frames, {{"KLG_LPT1", capture}});
  };
  runModule(inst.dir.path, kHeldListing, options);
  ASSERT_GE(frames.size(), 2u);
  const Frame& fault = frames[0];
  EXPECT_EQ(fault.row_(fault.row).substr(0, 42), "ALIGN AND TURN ON PRINTER. Press <Enter> _");
  EXPECT_EQ(fault.row_(fault.row + 1), row80("capture file in use by another print job"));
  EXPECT_TRUE(listingtest::frameHas(frames[1], "Special Features Module Main Menu:"));
  EXPECT_EQ(readFile(capture), capturedBytes(kHeldListing, 100));
}

}  // namespace
