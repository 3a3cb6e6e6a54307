// Damaged databases under every product: listings of all three files, the
// surname index and a search must run to the end without a crash, a hang or
// a change to any file the module only reads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "support/e2e.h"

namespace {

using namespace klgtest;
namespace fs = std::filesystem;

// Stores the low byte first and overwrites in place, so both bytes must already exist. Negative
// values come out in two's complement: -7 becomes F9 FF.
void putInt16(std::string& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Patches 16-bit numbers of record n (from 1) at 1-based positions.
void patchRecord(const Install& inst, const char* file, int length, int n,
                 std::initializer_list<std::pair<int, int>> fields) {
  std::string bytes = readFile(inst.file(file));
  // Both the record number and the position count from 1. Position 177 of record 2 with length 218
  // is offset 218 + 177 - 1 = 394.
  for (auto [pos, value] : fields) putInt16(bytes, static_cast<size_t>((n - 1) * length + pos - 1), value);
  writeFile(inst.file(file), bytes);
}

// Lists all PED, GRP and ADR records to numbered files (the switch to a
// file stays on once set), writes the surname index to the .SUR file,
// searches the PED file, then leaves the module.
const char* kEveryProduct =
    "35<Enter>2<Esc>"
    "4<Enter>2<Esc>"
    "5<Enter>2<Esc>"
    "13<Enter><Enter><Enter><Enter><Enter>"
    "21<Enter><Enter>a<Enter>NE<Enter><Enter><Esc><Esc>"
    "<Esc><Enter><Enter>";

struct Case {
  const char* name;
  std::function<void(Install&)> damage;
  // False drops only the check that KLGMMENU was started. The exit status and the files are still
  // checked.
  bool reachesTheEnd;  // the script's keys carry the run to the Modules Menu
};

// The cases damage the counts, the links between records, the record files themselves, the
// catalogue or the driver codes, and all of them run with the same keys.
const Case kCases[] = {
    {"CountsAboveTheFiles", [](Install& i) {
       i.setLine("SAMPLE.DBI", 18, "500");
       i.setLine("SAMPLE.DBI", 19, "400");
       i.setLine("SAMPLE.DBI", 20, "300");
     }, true},
    {"CountsBelowTheFiles", [](Install& i) {
       i.setLine("SAMPLE.DBI", 18, "10");
       i.setLine("SAMPLE.DBI", 19, "5");
       i.setLine("SAMPLE.DBI", 20, "3");
     }, true},
    {"CountsZero", [](Install& i) {
       // With no records to work on, the common keys are not expected to lead to the Modules Menu,
       // and the same holds for the negative counts below.
       for (int n : {18, 19, 20}) i.setLine("SAMPLE.DBI", n, "0");
     }, false},
    {"CountsNegative", [](Install& i) {
       for (int n : {18, 19, 20}) i.setLine("SAMPLE.DBI", n, "-7");
     }, false},
    {"CountsBeyond16Bits", [](Install& i) {
       for (int n : {18, 19, 20}) i.setLine("SAMPLE.DBI", n, "70000");
     }, true},
    {"LinksPastTheEndZeroNegativeAndSelf", [](Install& i) {
       // Position 173 here gets 1, the number of its own record, and position 201 of record 2 gets
       // 2, so that following such a link leads back to where it began. The other values are zero,
       // negative or far beyond the last record.
       patchRecord(i, "SAMPLE.PED", 218, 1, {{177, 30000}, {179, -7}, {173, 1}, {175, -32768}});
       patchRecord(i, "SAMPLE.PED", 218, 2, {{177, 0}, {179, 32767}, {201, 2}});
       patchRecord(i, "SAMPLE.GRP", 281, 1, {{230, 32767}, {232, -1}, {234, -1}, {236, 30000},
                                               {274, 1}, {276, 9999}, {278, -2}, {280, 0}});
       patchRecord(i, "SAMPLE.ADR", 235, 1, {{226, -32768}, {228, 1}});
     }, true},
    {"RecordNumbersWrong", [](Install& i) {
       // The first five records get the numbers -1 to -5, which no longer agree with their places
       // in the file.
       for (int n = 1; n <= 5; ++n) patchRecord(i, "SAMPLE.PED", 218, n, {{6, -n}});
     }, true},
    {"RecordFilesOfOddLengths", [](Install& i) {
       for (const char* f : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"}) {
         std::string bytes = readFile(i.file(f));
         writeFile(i.file(f), bytes.substr(0, bytes.size() - 100));
       }
     }, true},
    {"GroupAndAddressFilesMissing", [](Install& i) {
       // The snapshot is taken after this removal, so the run also fails if the module creates
       // either file anew.
       fs::remove(i.file("SAMPLE.GRP"));
       fs::remove(i.file("SAMPLE.ADR"));
     }, true},
    {"CatalogueLinesShort", [](Install& i) {
       std::string text;
       // Odd lines hold two characters and even ones 28, ending in "99Nzz". The number of lines
       // stays at 98, so that the file is not refused for being too short.
       for (int n = 1; n <= 98; ++n) text += (n % 2 ? "xy" : "ab|" + std::string(20, ' ') + "99Nzz") + std::string("\r\n");
       writeFile(i.file("KLGSPCFT.KLG"), text);
     }, true},
    {"DriverCodesGarbage", [](Install& i) {
       std::string f = readFile(i.file("FDRIVERS.KLG"));
       // Overwrites 90 bytes of the seventh record, which starts at 6 * 102 = 612. The first ten
       // bytes and the last two stay as they were, so the record keeps its length and its
       // beginning.
       for (size_t k = 0; k < 90; ++k) f[6 * 102 + 10 + k] = static_cast<char>("Az9 \x01\xFFZ"[k % 7]);
       writeFile(i.file("FDRIVERS.KLG"), f);
     }, true},
};

class DamagedProducts : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedProducts, RunToTheEndAndLeaveTheDatabaseAlone) {
  const Case& c = GetParam();
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  inst.setLine("PROGINFO.KLG", 20, "1");   // no inactive questions
  inst.setLine("PROGINFO.KLG", 89, "Y");   // no format-number question
  runModule(inst.dir.path, "");            // creates FDRIVERS.KLG
  // The damage must follow the first run, because one case edits the driver file which that run
  // creates.
  c.damage(inst);
  auto before = snapshot(inst.dir.path);
  RunOutcome run = runModule(inst.dir.path, kEveryProduct);
  if (c.reachesTheEnd) {
    EXPECT_EQ(run.result.startedProgram, "KLGMMENU");
  }
  EXPECT_TRUE(run.result.status == 0 || run.result.status == 3);
  // These names may appear as new files. A file that was there before the run gets no exemption
  // and must keep its bytes, even if it is named here.
  const std::set<std::string> outputs = {"PRINTSPC.1", "PRINTSPC.2", "PRINTSPC.3", "SAMPLE.SUR", "SAMPLE.ARR"};
  auto after = snapshot(inst.dir.path);
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name << " was removed";
    EXPECT_TRUE(after[name] == bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : after)
    EXPECT_TRUE(before.count(name) || outputs.count(name)) << name << " was written";
}

INSTANTIATE_TEST_SUITE_P(Databases, DamagedProducts, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The module program with a limit on the size of the files it writes, as a
// full disk; the screen log goes through a pipe, which the limit spares.
struct Limited {
  // Stays -1 if the pipe cannot be opened, and is also -1 when a signal ended the child.
  int status = -1;
  std::vector<Frame> frames;
};

Limited runWithFileSizeLimit(const std::string& dir, const std::string& keys, rlim_t limit,
                             const std::map<std::string, std::string>& env = {}) {
  // The parent writes the keys, so the limit set later in the child does not affect this file.
  writeFile(dir + "/.keys", keys);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("KLG_DATE", kTestDate, 1);
    // These come after KLG_DATE and overwrite existing values, so a caller can also replace the
    // date.
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    // By default this signal ends a process that writes past the limit. When it is ignored, the
    // write fails with an error that the program can report, and the setting survives execl.
    std::signal(SIGXFSZ, SIG_IGN);
    // The same value serves as soft and hard limit, so an ordinary process cannot raise it again.
    // It applies to each file by itself and not to their sum.
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::execl(KLG_MODULE_PROGRAM, KLG_MODULE_PROGRAM, "--keys", ".keys", "--screen-log", "/dev/stdout",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string log;
  char buf[65536];
  // Reads until the end of the pipe, which comes only because the parent has closed its own
  // writing end above. The reading must come before waitpid: a child with more output than the
  // pipe holds would block, and both processes would wait for each other.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) log.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Limited out;
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.frames = parseScreenLog(log);
  return out;
}

bool shows(const Limited& run, const std::string& text) {
  for (const Frame& f : run.frames)
    for (const auto& line : f.lines)
      if (line.find(text) != std::string::npos) return true;
  return false;
}

// Looks only at the folder itself and not into folders below it.
bool leftTemporaryFiles(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".klgtmp") return true;
  return false;
}

TEST(FullDisk, EveryKindOfOutputReportsItAndLeavesNoHalfFile) {
  // Each entry sets up one output and a limit in bytes that the output is meant to exceed. The
  // limit holds for every file that the module writes in that run, so it is chosen for each entry
  // separately.
  struct Output {
    const char* name;
    std::function<void(Install&)> prepare;
    const char* keys;
    rlim_t limit;
    const char* keptWhole;  // a file that must be as it was, or ""
  } outputs[] = {
      {"listing file", [](Install&) {}, "35<Enter>2<Snap><Enter><Esc><Enter>", 4000, ""},
      {"surname index", [](Install& i) { writeFile(i.file("SAMPLE.SUR"), std::string(82, 'x')); },
       "<Esc>135<Enter><Enter><Enter><Enter><Enter><Snap><Enter><Esc>", 1000, ""},
      {"array file", [](Install& i) { writeFile(i.file("SAMPLE.ARR"), std::string("\x05\x00", 2)); },
       "<Esc>21<Enter><Enter>a<Enter>NE<Enter><Enter><Esc><Esc><Esc>y<Snap><Enter><Esc><Enter>", 40,
       "SAMPLE.ARR"},
      {"program information", [](Install& i) { i.setLine("PROGINFO.KLG", 58, "9"); },
       "<Esc><Enter><Snap><Enter><Esc><Enter>", 300, "PROGINFO.KLG"},
      {"driver file", [](Install& i) { fs::remove(i.file("FDRIVERS.KLG")); }, "<Snap><Enter>", 500,
       ""},
  };
  for (const Output& o : outputs) {
    SCOPED_TRACE(o.name);
    Install inst;
    addStandIn(inst.dir.path, "KLGMMENU");
    inst.setLine("PROGINFO.KLG", 20, "1");
    inst.setLine("PROGINFO.KLG", 89, "Y");
    runModule(inst.dir.path, "");
    // Runs after the first run, so the last entry can remove the driver file and force the module
    // to write it again under the limit.
    o.prepare(inst);
    // Read after the preparation, so that the prepared bytes are what must survive. An empty name
    // means that no such file is checked.
    std::string kept = *o.keptWhole ? readFile(inst.file(o.keptWhole)) : "";
    auto before = snapshot(inst.dir.path);
    Limited run = runWithFileSizeLimit(inst.dir.path, o.keys, o.limit);
    EXPECT_TRUE(shows(run, "OUT OF DISK SPACE. Press <Enter> ")) << "status " << run.status;
    EXPECT_FALSE(leftTemporaryFiles(inst.dir.path));
    if (*o.keptWhole) {
      EXPECT_EQ(readFile(inst.file(o.keptWhole)), kept);
    }
    for (const char* f : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "SAMPLE.DBI", "KLGSPCFT.KLG"})
      EXPECT_EQ(readFile(inst.file(f)), before[f]) << f;
    // The driver file may be missing, but if it exists it must consist of whole records. A file
    // cut at the limit of 500 bytes would hold four records, 408 bytes, and 92 bytes of a fifth,
    // and would fail here.
    EXPECT_FALSE(exists(inst.file("FDRIVERS.KLG")) && readFile(inst.file("FDRIVERS.KLG")).size() % 102 != 0);
  }
}

}  // namespace
