// The host's file system as the module sees it: DOS names, line files,
// locks, and the error codes of host errors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::settingsIn;
using klgtest::TempDir;
using klgtest::writeFile;

void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

TEST(HostPath, DrivesFoldersAndCaseBlindComponents) {
  TempDir work, drive;
  makeDir(drive.file("klg"));
  writeFile(drive.file("klg/smith.ped"), "x");
  klg::Settings s = settingsIn(work);
  s.drives['C' - 'A'] = drive.path;
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\KLG\\SMITH.PED", drive.path + "/klg/smith.ped"},  // existing, other case
      {"c:\\klg\\Smith.Ped", drive.path + "/klg/smith.ped"},
      {"C:\\KLG\\JONES.PED", drive.path + "/klg/JONES.PED"},  // new file as written
      {"C:\\NEW\\A.TXT", drive.path + "/NEW/A.TXT"},
      {"B:\\KLG\\SMITH.PED", work.path + "/KLG/SMITH.PED"},   // drive without a mapping
      {"SAMPLE.DBI", work.path + "/SAMPLE.DBI"},               // no drive
      {"A:PRINTSPC.1", work.path + "/PRINTSPC.1"},
      // ".." stops at the drive's folder
      {"C:..\\VICTIM\\PRINTSPC.1", drive.path + "/VICTIM/PRINTSPC.1"},
      {"C:\\A\\..\\..\\..\\B.TXT", drive.path + "/B.TXT"},
      {"C:\\KLG\\B\\..\\C.TXT", drive.path + "/klg/C.TXT"},
      {"C:\\A\\.\\..\\D.TXT", drive.path + "/D.TXT"},
      {"..\\..\\E.TXT", work.path + "/E.TXT"},  // no drive: the working folder is its root
      {"C:..", drive.path},
  };
  for (const auto& c : cases) EXPECT_EQ(klg::hostPath(s, c.dos), c.host) << c.dos;
  EXPECT_TRUE(klg::fileExists(s, "C:\\KLG\\SMITH.PED"));
  EXPECT_TRUE(klg::fileExists(s, "c:\\klg\\smith.ped"));
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG"));  // a folder is no file
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG\\JONES.PED"));
  EXPECT_EQ(klg::deleteFile(s, "C:\\KLG\\SMITH.PED"), 0);
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG\\SMITH.PED"));
  EXPECT_EQ(klg::deleteFile(s, "C:\\KLG\\SMITH.PED"), klg::kErrFileNotFound);
}

TEST(HostPath, LinksAndNamesFoundPastTheFirstPieceOfTheFolder) {
  TempDir work;
  klg::Settings s = settingsIn(work);
  writeFile(work.file("real.ped"), "x");
  ASSERT_EQ(::symlink("real.ped", work.file("LINK.PED").c_str()), 0);
  ASSERT_EQ(::symlink("gone.ped", work.file("DANGLING.PED").c_str()), 0);
  ASSERT_EQ(::symlink("gone.grp", work.file("dangling.grp").c_str()), 0);
  writeFile(work.file("DANGLING.GRP"), "x");  // beside a link of another case
  makeDir(work.file("Sub"));
  writeFile(work.file("Sub/inner.adr"), "x");
  EXPECT_TRUE(klg::fileExists(s, "LINK.PED"));
  EXPECT_TRUE(klg::fileExists(s, "link.ped"));
  EXPECT_FALSE(klg::fileExists(s, "DANGLING.PED"));  // the link as written, to nothing
  EXPECT_EQ(klg::hostPath(s, "DANGLING.PED"), work.file("DANGLING.PED"));
  EXPECT_TRUE(klg::fileExists(s, "DANGLING.GRP"));
  EXPECT_TRUE(klg::fileExists(s, "SUB\\INNER.ADR"));
  EXPECT_TRUE(klg::fileExists(s, "Sub\\inner.adr"));
  EXPECT_FALSE(klg::fileExists(s, "SUB"));
  std::vector<std::string> lines;
  EXPECT_EQ(klg::readLines(s, "SUB\\INNER.ADR", 1, lines), 0);
  EXPECT_EQ(lines, std::vector<std::string>{"x"});
  // Far more names than one read of the folder returns: the last one made
  // is still found case-blind.
  for (int i = 0; i < 600; ++i) writeFile(work.file("a-long-name-to-fill-the-folder-" + std::to_string(i)), "");
  writeFile(work.file("late.sur"), "x");
  EXPECT_EQ(klg::hostPath(s, "LATE.SUR"), work.file("late.sur"));
  EXPECT_TRUE(klg::fileExists(s, "LATE.SUR"));
  EXPECT_FALSE(klg::fileExists(s, "NONE.SUR"));
  EXPECT_EQ(klg::hostPath(s, "NONE.SUR"), work.file("NONE.SUR"));
}

TEST(SameFile, ByDeviceAndInodeNotByName) {
  TempDir dir, other;
  writeFile(dir.file("A.DBI"), "a");
  writeFile(other.file("A.DBI"), "a");
  ASSERT_EQ(::link(dir.file("A.DBI").c_str(), dir.file("HARD.DBI").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path.c_str(), other.file("LINK").c_str()), 0);
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir.file("A.DBI"), dir.path + "/./A.DBI", true},
      {dir.file("A.DBI"), other.file("LINK/A.DBI"), true},
      {dir.file("A.DBI"), dir.file("HARD.DBI"), true},
      {dir.file("A.DBI"), other.file("A.DBI"), false},  // equal bytes, another file
      {dir.file("A.DBI"), dir.file("NEW.DBI"), false},   // not there yet
      {dir.file("NEW.DBI"), dir.file("NEW.DBI"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(klg::sameHostFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(FileLocks, ASecondLockWaitsAndThenHoldsTheFileNowInPlace) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  writeFile(dir.file("D.KLG"), "first");
  klg::FileLock held;
  ASSERT_EQ(klg::fileLock(s, "D.KLG", held), 0);
  // A child waits for the lock; it gets it only once the file is replaced
  // and the first lock let go, and then it holds the new file's lock until
  // told to end.
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);  // a lock that never comes fails the test, not hangs it
    ::close(held.fd);  // the copy of the first lock's file is not this process's lock
    held.fd = -1;
    klg::FileLock second;
    if (klg::fileLock(s, "D.KLG", second) != 0) ::_exit(2);
    std::string bytes;
    klg::readFileWhole(s, "D.KLG", bytes);
    if (::write(toParent[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ::_exit(3);
    char end;
    ::_exit(::read(toChild[0], &end, 1) == 1 ? 0 : 4);
  }
  ::close(toParent[1]);
  ::usleep(50000);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the second lock did not wait";
  ASSERT_EQ(klg::writeFileReplacing(s, "D.KLG", "second"), 0);
  klg::fileUnlock(held);
  char buf[16] = {};
  ssize_t got = ::read(toParent[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, got > 0 ? static_cast<size_t>(got) : 0), "second");
  // The child's lock is the lock of the file in place now.
  int now = ::open(dir.file("D.KLG").c_str(), O_RDONLY);
  EXPECT_NE(::flock(now, LOCK_EX | LOCK_NB), 0) << "the child locked the file replaced";
  ::close(now);
  ASSERT_EQ(::write(toChild[1], "x", 1), 1);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {toParent[0], toChild[0], toChild[1]}) ::close(fd);
  EXPECT_EQ(klg::fileLock(s, "MISSING.KLG", held), klg::kErrFileNotFound);
}

TEST(LineFiles, LineEndsCtrlZAndShortFiles) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  struct Case {
    std::string bytes;
    int count;
    std::vector<std::string> lines;
    int code;
  } cases[] = {
      {"A\r\nB\r\n", 2, {"A", "B"}, 0},
      {"A\nB\n", 2, {"A", "B"}, 0},
      {"A\nB", 2, {"A", "B"}, 0},                 // last line without an end
      {"A\r\n\r\nC\r\n", 3, {"A", "", "C"}, 0},   // an empty line is a line
      {"A\r\nB\x1A\r\nC\r\n", 3, {"A", "B"}, klg::kErrReadPastEnd},
      {"A\r\n", 2, {"A"}, klg::kErrReadPastEnd},
      {"A\r\nB\r\nC\r\n", 2, {"A", "B"}, 0},      // only the lines asked for
      {"A\r\rB\n\nC", 5, {"A", "", "B", "", "C"}, 0},  // CR CR and LF LF: two ends each
      // The file is read 8 KiB at a time: a line end or a line across the
      // first piece's end reads as inside one piece.
      {std::string(8191, 'a') + "\r\nB\r\n", 2, {std::string(8191, 'a'), "B"}, 0},
      {std::string(8190, 'a') + "\r\r\nB", 3, {std::string(8190, 'a'), "", "B"}, 0},
      {"A\r\n" + std::string(8200, 'b') + "\nC", 3, {"A", std::string(8200, 'b'), "C"}, 0},
      {std::string(8192, 'a') + "\x1A\r\nB", 2, {std::string(8192, 'a')}, klg::kErrReadPastEnd},
      // Line ends and the end mark anywhere within and after 16 bytes.
      {"0123456789abcdefg\nh\r\n0123456789abcdef\r\n", 3, {"0123456789abcdefg", "h", "0123456789abcdef"}, 0},
      {"0123456789abcdefghijk\x1A\nB", 2, {"0123456789abcdefghijk"}, klg::kErrReadPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size() > 40 ? "..." + c.bytes.substr(c.bytes.size() - 40) : c.bytes);
    writeFile(dir.file("T.KLG"), c.bytes);
    std::vector<std::string> lines;
    EXPECT_EQ(klg::readLines(s, "t.klg", c.count, lines), c.code);
    EXPECT_EQ(lines, c.lines);
  }
  std::vector<std::string> none;
  EXPECT_EQ(klg::readLines(s, "MISSING.KLG", 1, none), klg::kErrFileNotFound);

  ASSERT_EQ(klg::writeLinesReplacing(s, "OUT.KLG", {"ONE", "", "THREE"}), 0);
  EXPECT_EQ(readFile(dir.file("OUT.KLG")), "ONE\r\n\r\nTHREE\r\n");
}

TEST(ErrorCodes, HostErrorsMapOntoTheTable) {
  struct Case {
    int err, code;
  } cases[] = {
      {0, 0},           {ENOENT, 53},  {ENOSPC, 61}, {EFBIG, 61}, {EDQUOT, 61},
      {ENXIO, 71},      {ENODEV, 71},  {ENOMEDIUM, 71}, {EPIPE, 25}, {EACCES, 70},
      {EROFS, 70},      {EISDIR, 75},  {ENOTDIR, 76}, {ENAMETOOLONG, 64}, {EMFILE, 67},
      {EIO, 57},        {EEXIST, 58},
  };
  for (const auto& c : cases) EXPECT_EQ(klg::errorCodeFromErrno(c.err), c.code) << c.err;
}

}  // namespace
