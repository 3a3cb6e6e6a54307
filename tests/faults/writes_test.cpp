// Every write the module makes, under a full disk and under a file-size
// limit set in the user's shell: the user is told, every file stays as it
// was (no temporary left, nothing half-written), and the module goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "faults/faults_support.h"

namespace {

using faulttest::ProgramRun;
using faulttest::runInShell;
using klgtest::Frame;
using klgtest::Install;
using klgtest::readFile;
using klgtest::writeFile;

const std::string kDiskFull = "OUT OF DISK SPACE. Press <Enter> _";

bool isMainMenu(const Frame& f) {
  return f.row_(9).find("Special Features Module Main Menu:") != std::string::npos;
}

// One .SUR line whose record number (characters 51-55) is n.
std::string surLine(int n) {
  std::string number = std::to_string(n);
  std::string line = std::string(50, ' ') + std::string(5 - number.size(), ' ') + number;
  line.resize(80, ' ');
  return line + "\r\n";
}

std::string driverRecord(const std::string& title) {
  std::string t = title;
  t.resize(10, ' ');
  return t + "A" + std::string(89, ' ') + "\r\n";
}

struct WriteCase {
  const char* name;
  std::function<void(const Install&)> prepare;
  std::string keys;       // up to the message of the failed write
  std::string after;      // the key at the message, then what shows the module goes on
  int limitBlocks = 1;    // ulimit -f: 512-byte blocks a file may reach
  std::string env = "";   // more settings of the run
  int freePages = 0;      // of the full disk: room for the writes before the failing one
  // Checks beyond the installation's own folder.
  std::function<void(const std::string& dir)> alsoCheck = nullptr;
};

const std::string kListingOnFormat1 = "3" "5<Enter>" "2";  // all PED records to a file

void listingSetUp(const Install& inst) {
  inst.setLine("PROGINFO.KLG", 20, "1");  // no inactive-record question
  inst.setLine("PROGINFO.KLG", 89, "N");  // no format-number question
  inst.setLine("PROGINFO.KLG", 58, "1");  // all data: far more than the limit
}

std::vector<WriteCase> writeCases() {
  const std::string toMenu = "<Enter><Snap>";
  // With a .SUR file and no selection the re-entry offers the file first.
  const std::string pastOffer = "<Enter><Esc><Snap>";
  return {
      {"PROGINFO.KLG at the way out",
       [](const Install&) {},
       "7C3<Enter><Esc>" "<Esc>" "<Enter>", toMenu, 0},
      {"FDRIVERS.KLG created",
       [](const Install& inst) {
         std::filesystem::remove(inst.file("FDRIVERS.KLG"));
       },
       "", "<Esc>", 1},
      {"FDRIVERS.KLG: a format added",
       [](const Install&) {}, "7A", toMenu, 1},
      {"FDRIVERS.KLG: the edited format saved",
       [](const Install& inst) { inst.setLine("PROGINFO.KLG", 58, "7"); },
       "7UNEW<F10>", toMenu, 1},
      {"FDRIVERS.KLG: a format erased",
       [](const Install& inst) {
         writeFile(inst.file("FDRIVERS.KLG"), readFile(inst.file("FDRIVERS.KLG")) + driverRecord("MINE"));
         inst.setLine("PROGINFO.KLG", 58, "8");
       },
       "7E<Enter>", toMenu, 1},
      {".ARR saved at the way out",
       [](const Install& inst) {
         std::string sur;
         for (int n = 1; n <= 40; ++n) sur += surLine(n);
         writeFile(inst.file("SAMPLE.SUR"), sur);
       },
       "L<Enter>" "<Esc>Y", toMenu, 0},
      {".SUR new",
       [](const Install& inst) { writeFile(inst.file("SAMPLE.SUR"), surLine(3) + surLine(9)); },
       "<Esc>" "135<Enter><Enter>" "<Enter><Enter><Enter>", pastOffer, 1},
      // The old lines are copied first: more of them than the limit lets
      // through, so the opening fails, as on the full disk.
      {".SUR appended",
       [](const Install& inst) {
         std::string sur;
         for (int n = 1; n <= 10; ++n) sur += surLine(n);
         writeFile(inst.file("SAMPLE.SUR"), sur);
       },
       "<Esc>" "135<Enter>A", pastOffer, 1},
      // The index of person 1 goes to drive B:, then the copy of the .DBI
      // file beside it fails (a line too long for the limit).
      {".DBI copy beside a redirected index",
       [](const Install& inst) {
         std::filesystem::create_directory(inst.file("B"));
         inst.setLine("SAMPLE.DBI", 40, std::string(600, 'D'));
       },
       "1" "3" "5" "9" "B<Enter>" "<Enter>" "<Enter>" "<Enter>1<Enter>" "<Enter>", pastOffer, 1,
       "KLG_DRIVE_B=B", 1,
       [](const std::string& dir) {
         EXPECT_EQ(readFile(dir + "/B/SAMPLE.SUR").size(), 82u) << "the index itself was written";
         EXPECT_FALSE(klgtest::exists(dir + "/B/SAMPLE.DBI"));
         EXPECT_EQ(faulttest::temporaries(dir + "/B"), std::vector<std::string>{});
       }},
      {"PRINTSPC.n", listingSetUp, kListingOnFormat1, toMenu, 1},
      {"printer capture file appended",
       [](const Install& inst) {
         listingSetUp(inst);
         writeFile(inst.file("LPT1.PRN"), "an earlier listing\r\n\f");
       },
       "3<Enter>2<Enter>", toMenu, 1},
  };
}

std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) changed.push_back(name + " (removed)");
    else if (it->second != bytes) changed.push_back(name);
  }
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) changed.push_back(name + " (new)");
  return changed;
}

// The message, the files as they were, and the main menu again (for the
// driver file's creation: Esc, and the Modules Menu is started).
void expectToldAndNothingLost(const ProgramRun& run, const WriteCase& c,
                              const std::map<std::string, std::string>& before,
                              const std::string& dir) {
  ASSERT_GE(run.frames.size(), 1u) << "the module died";
  const Frame& told = run.frames[0];
  EXPECT_EQ(told.row_(told.row).substr(0, kDiskFull.size()), kDiskFull);
  EXPECT_EQ(changedFiles(before, klgtest::snapshot(dir)), std::vector<std::string>{});
  EXPECT_EQ(faulttest::temporaries(dir), std::vector<std::string>{});
  if (c.alsoCheck) c.alsoCheck(dir);
  if (c.after == "<Esc>") {
    EXPECT_EQ(run.status, 0) << "the Modules Menu took over";
  } else {
    ASSERT_GE(run.frames.size(), 2u);
    EXPECT_TRUE(isMainMenu(run.frames[1]));
    EXPECT_EQ(run.status, 3) << "the module waited for the next key";
  }
}

// An installation that has been used: its driver file exists.
void prepare(const Install& inst, const WriteCase& c) {
  klgtest::runModule(inst.dir.path, "");
  c.prepare(inst);
}

// A Modules Menu that only ends, so that leaving for it writes nothing.
void addModulesMenu(const std::string& dir) {
  writeFile(dir + "/KLGMMENU", "#!/bin/sh\nexit 0\n");
  ::chmod((dir + "/KLGMMENU").c_str(), 0755);
}

TEST(WritesUnderAFileSizeLimit, ToldNothingLostStillUsable) {
  for (const WriteCase& c : writeCases()) {
    SCOPED_TRACE(c.name);
    Install inst;
    prepare(inst, c);
    addModulesMenu(inst.dir.path);
    auto before = klgtest::snapshot(inst.dir.path);
    ProgramRun run = runInShell(inst.dir.path, c.keys + "<Snap>" + c.after,
                                "ulimit -f " + std::to_string(c.limitBlocks), c.env);
    expectToldAndNothingLost(run, c, before, inst.dir.path);
  }
}

TEST(WritesOnAFullDisk, ToldNothingLostStillUsable) {
  for (const WriteCase& c : writeCases()) {
    SCOPED_TRACE(c.name);
    faulttest::SmallDisk disk(512);
    if (!disk.mounted) GTEST_SKIP() << disk.reason;
    Install inst;
    prepare(inst, c);
    disk.copyFrom(inst.dir.path);
    addModulesMenu(disk.path());
    disk.fill(c.freePages);
    auto before = klgtest::snapshot(disk.path());
    ProgramRun run = runInShell(disk.path(), c.keys + "<Snap>" + c.after, "", c.env);
    expectToldAndNothingLost(run, c, before, disk.path());
  }
}

}  // namespace
