// Where the module writes: never through a link planted at a numbered
// file's name, never above a drive's folder, never a .DBI copy over its
// own source; and what it reads: only regular record files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "faults/faults_support.h"
#include "platform/errors.h"
#include "platform/screen/console.h"
#include "printer/devices.h"

namespace {

namespace fs = std::filesystem;
using klgtest::Frame;
using klgtest::Install;
using klgtest::readFile;
using klgtest::writeFile;

// No questions about inactive records or the format number; format 2,
// persons 3 to 5 listed to the next numbered file.
void quiet(const Install& inst) {
  for (auto [line, value] : {std::pair{20, "1"}, std::pair{89, "Y"}}) inst.setLine("PROGINFO.KLG", line, value);
}
const std::string kListingToFile = "62<Enter>3" "5<Enter>" "13<Enter>5<Enter>";

// The listing as a clean installation writes it.
std::string cleanListing() {
  Install clean;
  quiet(clean);
  klgtest::runModule(clean.dir.path, kListingToFile);
  return readFile(clean.file("PRINTSPC.1"));
}

TEST(NumberedFiles, ALinkPlantedAtTheNextNameIsLeftAloneAndTheNextNumberUsed) {
  const std::string listing = cleanListing();
  ASSERT_GT(listing.size(), 500u);
  struct Case {
    const char* name;
    bool targetExists;
  } cases[] = {{"a link to nothing yet", false}, {"a link to a file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst;
    quiet(inst);
    klgtest::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    if (c.targetExists) writeFile(victim, "precious\n");
    fs::create_symlink(victim, inst.file("PRINTSPC.1"));
    klgtest::runModule(inst.dir.path, kListingToFile);
    EXPECT_TRUE(fs::is_symlink(inst.file("PRINTSPC.1")));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(inst.file("PRINTSPC.1"), ec).string(), victim);
    EXPECT_EQ(klgtest::exists(victim), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(readFile(victim), "precious\n");
    }
    EXPECT_EQ(readFile(inst.file("PRINTSPC.2")), listing);
    EXPECT_FALSE(klgtest::exists(inst.file("PRINTSPC.3")));
  }
}

TEST(NumberedFiles, ANameTakenWhenTheFileIsMadeIsNeitherOpenedNorFollowed) {
  klgtest::TempDir dir, elsewhere;
  klg::Settings s;
  s.workDir = dir.path;
  writeFile(dir.file("PRINTSPC.1"), "made by another instance");
  fs::create_symlink(elsewhere.file("victim"), dir.file("PRINTSPC.2"));
  for (const char* name : {"PRINTSPC.1", "PRINTSPC.2"}) {
    SCOPED_TRACE(name);
    klg::Console console;
    klg::OutputChannel ch;
    EXPECT_EQ(klg::channelOpen(ch, s, console, name, klg::FileWrite::Create), klg::kErrFileExists);
  }
  EXPECT_EQ(readFile(dir.file("PRINTSPC.1")), "made by another instance");
  EXPECT_FALSE(klgtest::exists(elsewhere.file("victim")));
  // A free name is made new.
  klg::Console console;
  klg::OutputChannel ch;
  ASSERT_EQ(klg::channelOpen(ch, s, console, "PRINTSPC.3", klg::FileWrite::Create), 0);
  ASSERT_EQ(klg::channelWrite(ch, "LISTED\r\n"), 0);
  ASSERT_EQ(klg::channelClose(ch), 0);
  EXPECT_EQ(readFile(dir.file("PRINTSPC.3")), "LISTED\r\n");
}

TEST(DriveRoot, DotDotInTheDatabaseFolderStopsAtTheDrivesFolder) {
  // Two folders side by side: the installation and another one, both with
  // a copy of the database in a folder named like the other one.
  klgtest::TempDir beside;
  Install inst;
  quiet(inst);
  const std::string name = fs::path(beside.path).filename().string();
  ASSERT_EQ(fs::path(beside.path).parent_path(), fs::path(inst.dir.path).parent_path());
  fs::create_directory(inst.file(name));
  for (const char* ext : {".PED", ".GRP", ".ADR", ".DBI"}) {
    std::string file = std::string("SAMPLE") + ext;
    fs::copy_file(inst.file(file), inst.file(name + "/" + file));
    fs::copy_file(inst.file(file), beside.file(file));
  }
  inst.setLine("PROGINFO.KLG", 82, "..\\" + name + "\\");
  klgtest::runModule(inst.dir.path, kListingToFile);
  EXPECT_FALSE(klgtest::exists(beside.file("PRINTSPC.1"))) << "written beside the installation";
  EXPECT_FALSE(klgtest::exists(fs::path(inst.dir.path).parent_path().string() + "/PRINTSPC.1"));
  EXPECT_EQ(readFile(inst.file(name + "/PRINTSPC.1")), cleanListing());
}

// The index of all persons to the .SUR file of drive B; the .DBI copy goes
// there too.
const std::string kIndexToDriveB = "135" "9B<Enter>" "<Enter>" "<Enter><Enter><Enter><Enter>";

TEST(DbiCopy, NoCopyOverTheDatabasesOwnFileWhateverTheDriveIsNamed) {
  struct Case {
    const char* name;
    std::function<std::string(const Install&)> driveB;
  } cases[] = {
      {"the folder with a trailing dot", [](const Install& i) { return i.dir.path + "/."; }},
      {"a link to the folder",
       [](const Install& i) {
         std::string link = i.file("LINK");
         fs::create_directory_symlink(i.dir.path, link);
         return link;
       }},
      {"a way through a subfolder and back",
       [](const Install& i) {
         fs::create_directory(i.file("SUB"));
         return i.file("SUB/..");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install inst(40);
    std::string dbi = readFile(inst.file("SAMPLE.DBI"));
    // Lines past the 60 that the module holds.
    dbi += "LINE 61\r\nLINE 62\r\n";
    writeFile(inst.file("SAMPLE.DBI"), dbi);
    klgtest::RunOptions options;
    options.drives['B'] = c.driveB(inst);
    auto run = klgtest::runModule(inst.dir.path, kIndexToDriveB + "<Snap>", options);
    EXPECT_GT(readFile(inst.file("SAMPLE.SUR")).size(), 40u * 20u);
    EXPECT_EQ(readFile(inst.file("SAMPLE.DBI")), dbi);
    EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());
  }
}

TEST(DbiCopy, AnotherFolderGetsItsCopy) {
  Install inst(40);
  klgtest::TempDir driveB;
  const std::string dbi = readFile(inst.file("SAMPLE.DBI"));
  klgtest::RunOptions options;
  options.drives['B'] = driveB.path;
  klgtest::runModule(inst.dir.path, kIndexToDriveB, options);
  EXPECT_GT(readFile(driveB.file("SAMPLE.SUR")).size(), 40u * 20u);
  EXPECT_EQ(readFile(driveB.file("SAMPLE.DBI")), dbi);
  EXPECT_EQ(readFile(inst.file("SAMPLE.DBI")), dbi);
}

// The module program with its screen log in `logDir`; a run that takes
// more than three seconds is ended by SIGALRM.
int runWithAlarm(const std::string& dir, const std::string& keys, const klgtest::TempDir& logDir,
                 std::vector<Frame>& frames) {
  writeFile(logDir.file("keys"), keys);
  std::string cmd = "cd '" + dir + "' && exec env KLG_DATE=" + std::string(klgtest::kTestDate) +
                    " '" + KLG_MODULE_PROGRAM + "' --keys '" + logDir.file("keys") +
                    "' --screen-log '" + logDir.file("log") + "' </dev/null >/dev/null 2>&1";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(3);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  frames = klgtest::parseScreenLog(readFile(logDir.file("log")));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RecordFiles, AFifoInPlaceOfARecordFileIsAMissingFile) {
  struct Case {
    const char* file;
    const char* shown;  // a text of the last screen
  } cases[] = {
      {"SAMPLE.PED", "* C:SAMPLE.PED NOT FOUND *  Press <Enter> "},
      {"SAMPLE.GRP", "Special Features Module Main Menu:"},
      {"SAMPLE.ADR", "Special Features Module Main Menu:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Install inst;
    fs::remove(inst.file(c.file));
    ASSERT_EQ(::mkfifo(inst.file(c.file).c_str(), 0644), 0);
    klgtest::TempDir logDir;
    std::vector<Frame> frames;
    int status = runWithAlarm(inst.dir.path, "", logDir, frames);
    EXPECT_EQ(status, 3) << "128 + 14: the start hung until the alarm";
    ASSERT_FALSE(frames.empty());
    bool shown = false;
    for (const std::string& line : frames.back().lines)
      if (line.find(c.shown) != std::string::npos) shown = true;
    EXPECT_TRUE(shown);
  }
}

}  // namespace
