// Installations damaged one way each: the module must end in its own
// message or a clear one, never crash or hang, and leave every file it did
// not mean to write exactly as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "support/e2e.h"

namespace {

using namespace klgtest;
namespace fs = std::filesystem;

// The fixed seed makes a case write the same bytes on every run, so a failure can be repeated.
std::string garbage(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// Only the pair CR LF is replaced, and the extra step over i skips its second character. A lone CR
// or LF is copied as it stands.
std::string replaceLineEnds(const std::string& text, const std::string& with) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += with;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Keeps the first n lines together with their line ends, or the whole text if it has fewer. For
// "a\r\nb\r\nc" and n = 2 the position goes from 0 to 3 to 6, which leaves "a\r\nb\r\n".
std::string firstLines(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos != std::string::npos; ++i) {
    pos = text.find("\r\n", pos);
    if (pos != std::string::npos) pos += 2;
  }
  return pos == std::string::npos ? text : text.substr(0, pos);
}

// One way to damage an installation, the keys to run it with and the text that must appear. Files
// named in mayChange are exempt both from the comparison with their old bytes and from the ban on
// new files.
struct Case {
  const char* name;
  std::function<void(Install&)> damage;
  const char* keys;
  const char* message;  // shown somewhere on a frame
  std::set<std::string> mayChange = {};
};

// The text has to lie within one screen line, since a message broken over two rows is not found.
// One matching frame is enough, whichever it is.
bool framesShow(const RunOutcome& run, const std::string& text) {
  for (const Frame& f : run.frames)
    for (const auto& line : f.lines)
      if (line.find(text) != std::string::npos) return true;
  return false;
}

const char* kMenu = "Special Features Module Main Menu:";
const char* kThrough = "<Snap><Esc><Enter>";  // main menu, leave, Modules Menu

void setLine(Install& i, const char* file, int n, const char* text) { i.setLine(file, n, text); }

// A case that expects kMenu says that the module still reaches its main menu in spite of the
// damage. A case that expects an error text says that the module reports the file.
const Case kCases[] = {
    {"ProgInfoTooShort", [](Install& i) { writeFile(i.file("PROGINFO.KLG"), firstLines(readFile(i.file("PROGINFO.KLG")), 100)); },
     "<Snap>x", "PROGINFO.KLG Not Readable, See Appendix for Assistance, Press <Enter> "},
    {"ProgInfoTooLong", [](Install& i) { setLine(i, "PROGINFO.KLG", 400, "tail"); }, kThrough, kMenu},
    {"ProgInfoLfOnly", [](Install& i) { writeFile(i.file("PROGINFO.KLG"), replaceLineEnds(readFile(i.file("PROGINFO.KLG")), "\n")); },
     kThrough, kMenu},
    {"ProgInfoCrOnly", [](Install& i) { writeFile(i.file("PROGINFO.KLG"), replaceLineEnds(readFile(i.file("PROGINFO.KLG")), "\r")); },
     kThrough, kMenu},
    {"ProgInfoGarbage", [](Install& i) { writeFile(i.file("PROGINFO.KLG"), garbage(6000, 1)); },
     "<Snap>x", "Not Readable"},
    {"ProgInfoEmpty", [](Install& i) { writeFile(i.file("PROGINFO.KLG"), ""); }, "<Snap>x", "PROGINFO.KLG Not Readable"},
    {"DbiGarbage", [](Install& i) { writeFile(i.file("SAMPLE.DBI"), garbage(3000, 2)); }, "<Snap>x", "C:SAMPLE.DBI Not Readable"},
    {"DbiLfOnly", [](Install& i) { writeFile(i.file("SAMPLE.DBI"), replaceLineEnds(readFile(i.file("SAMPLE.DBI")), "\n")); },
     kThrough, kMenu},
    {"CountsBeyond16Bits", [](Install& i) {
       // The first two values do not fit in 16 bits and the third is written with an exponent, yet
       // the menu must still come up.
       setLine(i, "SAMPLE.DBI", 18, "99999");
       setLine(i, "SAMPLE.DBI", 19, "-70000");
       setLine(i, "SAMPLE.DBI", 20, "1E9");
     }, kThrough, kMenu},
    {"NegativeCounts", [](Install& i) {
       // These counts do fit in 16 bits, so here only the sign is out of the ordinary.
       setLine(i, "SAMPLE.DBI", 18, "-5");
       setLine(i, "SAMPLE.DBI", 19, "-1");
     }, kThrough, kMenu},
    {"ColoursOutOfRange", [](Install& i) {
       setLine(i, "PROGINFO.KLG", 3, "99999");
       setLine(i, "PROGINFO.KLG", 4, "-3");
       setLine(i, "PROGINFO.KLG", 5, "300");
     }, kThrough, kMenu},
    {"PauseAndBlinkExtremes", [](Install& i) {
       // 99999 lies beyond the 16-bit range, while -32768 is its lowest value.
       setLine(i, "PROGINFO.KLG", 34, "99999");
       setLine(i, "PROGINFO.KLG", 71, "-1");
       setLine(i, "PROGINFO.KLG", 72, "-32768");
     }, kThrough, kMenu},
    {"DefaultFormatGarbage", [](Install& i) { setLine(i, "PROGINFO.KLG", 58, "\x01\xFF"); }, kThrough, kMenu},
    {"DriverFileEmpty", [](Install& i) { writeFile(i.file("FDRIVERS.KLG"), ""); }, kThrough,
     "format = 1 , Title: UNASSIGNED)", {"PROGINFO.KLG", "FDRIVERS.KLG"}},
    {"DriverFilePartialRecord", [](Install& i) {
       // Takes seven whole records of 102 bytes from the copy that the test makes before the
       // damage, then adds 13 bytes of an eighth. The first ten of those, "HALF REC" and two
       // blanks, must be listed as number 8, though the record breaks off after them.
       std::string f;
       for (int n = 1; n <= 7; ++n) f += readFile(i.file("FDRIVERS.BAK")).substr(static_cast<size_t>(n - 1) * 102, 102);
       writeFile(i.file("FDRIVERS.KLG"), f + "HALF REC  ABC");
     }, "6<Snap><Esc><Snap><Esc><Enter>", " 8 HALF REC  "},
    {"DriverFileGarbage", [](Install& i) { writeFile(i.file("FDRIVERS.KLG"), garbage(1000, 3)); }, kThrough, kMenu,
     {"PROGINFO.KLG"}},
    {"CatalogShortLines", [](Install& i) {
       // Every third line is empty and the others hold two characters, but there are 98 of them.
       // That number is enough for the module to go on, while the next case shows that 97 lines
       // are refused.
       std::string text;
       for (int n = 1; n <= 98; ++n) text += (n % 3 ? "ab" : "") + std::string("\r\n");
       writeFile(i.file("KLGSPCFT.KLG"), text);
     }, kThrough, kMenu},
    {"CatalogTooShort", [](Install& i) { writeFile(i.file("KLGSPCFT.KLG"), firstLines(readFile(i.file("KLGSPCFT.KLG")), 97)); },
     "<Snap>x", "KLGSPCFT.KLG Not Readable"},
    {"PrinterCodesMissing", [](Install& i) { fs::remove(i.file("PTRCODE1.KLG")); }, "<Snap>x", "Error 53 has occurred in line 7 "},
    {"PedFileIsAFolder", [](Install& i) {
       // The file must go first, because create_directory does not replace a file of the same
       // name.
       fs::remove(i.file("SAMPLE.PED"));
       fs::create_directory(i.file("SAMPLE.PED"));
     }, "<Snap>x", "* C:SAMPLE.PED NOT FOUND *  Press <Enter> "},
    {"ProgInfoIsAFolder", [](Install& i) {
       fs::remove(i.file("PROGINFO.KLG"));
       fs::create_directory(i.file("PROGINFO.KLG"));
     }, "<Snap><Esc>", "If Disk #1 is not inserted, reinsert and press <Enter> "},
    {"DriverFileIsAFolder", [](Install& i) {
       fs::remove(i.file("FDRIVERS.KLG"));
       fs::create_directory(i.file("FDRIVERS.KLG"));
     }, "<Snap>x", "has occurred in line"},
    {"RecordFilesOddLengths", [](Install& i) {
       // The cut of 77 bytes is shorter than a record of any of the three files, so it falls
       // inside the last record and leaves the earlier ones whole.
       for (const char* f : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"}) {
         std::string bytes = readFile(i.file(f));
         writeFile(i.file(f), bytes.substr(0, bytes.size() - 77));
       }
     }, kThrough, kMenu},
    {"RecordFilesEmpty", [](Install& i) {
       for (const char* f : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"}) writeFile(i.file(f), "");
     }, kThrough, kMenu},
};

class Damaged : public ::testing::TestWithParam<Case> {};

// The order matters: the first run makes the driver file that some cases then damage, and the
// snapshot comes after the damage so that the damage itself does not count as a change. After the
// second run each file is compared in both directions, old files for their bytes and new ones for
// their right to exist.
TEST_P(Damaged, EndsCleanlyAndChangesNoFileItShouldNot) {
  const Case& c = GetParam();
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  runModule(inst.dir.path, "");  // a first run creates the field-driver file
  // This copy has to be made while the driver file is still whole. It is part of the snapshot too,
  // so the module must leave it alone.
  fs::copy_file(inst.file("FDRIVERS.KLG"), inst.file("FDRIVERS.BAK"));
  c.damage(inst);
  auto before = snapshot(inst.dir.path);
  RunOutcome run = runModule(inst.dir.path, c.keys);
  EXPECT_TRUE(framesShow(run, c.message)) << "no frame shows: " << c.message;
  EXPECT_TRUE(run.result.status == 0 || run.result.status == 3) << run.result.status;
  auto after = snapshot(inst.dir.path);
  for (const auto& [name, bytes] : before) {
    if (c.mayChange.count(name)) continue;
    // Stops the test at a missing file, so that the lookup by name in the next check cannot make
    // an empty entry for it.
    ASSERT_TRUE(after.count(name)) << name << " was removed";
    EXPECT_TRUE(after[name] == bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : after) {
    // STARTED.TXT is left out because it appears when the module hands over to the next program.
    if (name == "STARTED.TXT" || c.mayChange.count(name)) continue;
    EXPECT_TRUE(before.count(name)) << name << " was written";
  }
}

// Each case's name becomes part of the test's name, so it must be unique and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Installations, Damaged, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The module program as an ordinary user, whom permissions bind (the
// superuser passes every permission test): frames and exit status.
int runAsOrdinaryUser(const std::string& dir, const std::string& keys, std::vector<Frame>& frames) {
  writeFile(dir + "/.keys", keys);
  // The ordinary user needs write access to the folder, because the screen log is created there
  // under that user's rights.
  fs::permissions(dir, fs::perms::all, fs::perm_options::add);
  std::string log = dir + "/.user.log";
  pid_t pid = ::fork();
  if (pid == 0) {
    // The group has to be changed before the user, since a process that has given up the
    // superuser's identity may no longer change its group. A test that is not run by the superuser
    // skips this and keeps its own user. The exit codes 125, 126 and 127 tell a failed preparation
    // from an exit of the module itself.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("KLG_DATE", kTestDate, 1);
    ::execl(KLG_MODULE_PROGRAM, KLG_MODULE_PROGRAM, "--keys", ".keys", "--screen-log", log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  frames = parseScreenLog(readFile(log));
  // A child ended by a signal gives -1, which no regular exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool anyFrameShows(const std::vector<Frame>& frames, const std::string& text) {
  for (const Frame& f : frames)
    for (const auto& line : f.lines)
      if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(DamagedPermissions, AnUnreadableFileGivesTheGeneralReport) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  runModule(inst.dir.path, "");
  // Without any permission bits the file is closed even to an ordinary user who owns it.
  fs::permissions(inst.file("SAMPLE.DBI"), fs::perms::none);
  auto before = snapshot(inst.dir.path);
  std::vector<Frame> frames;
  EXPECT_EQ(runAsOrdinaryUser(inst.dir.path, "<Snap>x", frames), 0);
  EXPECT_TRUE(anyFrameShows(frames, "Error 70 has occurred in line 7 , Press <Enter> "));
  EXPECT_EQ(readFile(inst.file("STARTED.TXT")), "KLGMMENU\n");
  auto after = snapshot(inst.dir.path);
  // STARTED.TXT is the one new file expected here. Once it is taken out, both snapshots must agree
  // in names and bytes.
  after.erase("STARTED.TXT");
  EXPECT_TRUE(after == before);
}

TEST(DamagedPermissions, AReadOnlyDatabaseFolderRefusesOutputsClearly) {
  Install inst;
  addStandIn(inst.dir.path, "KLGMMENU");
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "Y");
  runModule(inst.dir.path, "");
  // Takes write access for others from each file, since a read-only folder alone stops new files
  // but not writes into existing ones.
  for (const auto& [name, bytes] : snapshot(inst.dir.path))
    fs::permissions(inst.file(name), fs::perms::others_write, fs::perm_options::remove);
  auto before = snapshot(inst.dir.path);
  std::vector<Frame> frames;
  // The log must exist and be open to all before the folder is closed, because the child could not
  // create it afterwards.
  writeFile(inst.dir.path + "/.user.log", "");
  fs::permissions(inst.dir.path + "/.user.log", fs::perms::all, fs::perm_options::add);
  std::string keys = "35<Enter><Snap>x";  // a listing to PRINTSPC.1 in a folder nobody may write
  // Only the log stays writable; the folder itself is read-only to the user.
  fs::permissions(inst.dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  // This still works after the folder is closed, since its owner keeps full access.
  writeFile(inst.dir.path + "/.keys", keys);
  // The child is started here and not through runAsOrdinaryUser, which would add write access to
  // the folder again and so undo the setup.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(125);
    if (::chdir(inst.dir.path.c_str()) != 0) ::_exit(126);
    ::setenv("KLG_DATE", kTestDate, 1);
    ::execl(KLG_MODULE_PROGRAM, KLG_MODULE_PROGRAM, "--keys", ".keys", "--screen-log", ".user.log",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  frames = parseScreenLog(readFile(inst.dir.path + "/.user.log"));
  EXPECT_TRUE(anyFrameShows(frames, "Error 70 has occurred in line 14 , Press <Enter> "));
  // Equal snapshots also show that the refused listing left no empty PRINTSPC.1 behind.
  EXPECT_TRUE(snapshot(inst.dir.path) == before);
}

}  // namespace
