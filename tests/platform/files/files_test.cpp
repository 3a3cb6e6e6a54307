// The host's file system as the module sees it: DOS names, line and record
// files, and the error codes of host errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::TempDir;
using klgtest::writeFile;

klg::Settings settingsIn(const TempDir& dir) {
  klg::Settings s;
  s.workDir = dir.path;
  return s;
}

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
  };
  for (const auto& c : cases) EXPECT_EQ(klg::hostPath(s, c.dos), c.host) << c.dos;
  EXPECT_TRUE(klg::fileExists(s, "C:\\KLG\\SMITH.PED"));
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG"));  // a folder is no file
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG\\JONES.PED"));
  EXPECT_EQ(klg::deleteFile(s, "C:\\KLG\\SMITH.PED"), 0);
  EXPECT_FALSE(klg::fileExists(s, "C:\\KLG\\SMITH.PED"));
  EXPECT_EQ(klg::deleteFile(s, "C:\\KLG\\SMITH.PED"), klg::kErrFileNotFound);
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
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

TEST(RecordFiles, PastTheEndIsZeroAndAnyNumberIsWritten) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  writeFile(dir.file("R.DAT"), "AAAABBBBCC");  // two records and part of a third
  klg::RecordFile f;
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", 4, f), 0);
  uint8_t buf[4];
  ASSERT_EQ(klg::recordRead(f, 2, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "BBBB");
  ASSERT_EQ(klg::recordRead(f, 3, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("CC\0\0", 4));
  ASSERT_EQ(klg::recordRead(f, 32767, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string(4, '\0'));
  EXPECT_EQ(klg::recordRead(f, 0, buf), klg::kErrBadRecordNumber);
  EXPECT_EQ(klg::recordRead(f, -3, buf), klg::kErrBadRecordNumber);

  const uint8_t rec[4] = {'W', 'X', 'Y', 'Z'};
  ASSERT_EQ(klg::recordWrite(f, 5, rec), 0);
  EXPECT_EQ(klg::recordWrite(f, 0, rec), klg::kErrBadRecordNumber);
  klg::recordClose(f);
  EXPECT_EQ(readFile(dir.file("R.DAT")), std::string("AAAABBBBCC\0\0\0\0\0\0WXYZ", 20));

  // A record file that is not there reads as empty when opened read-only.
  klg::RecordFile missing;
  ASSERT_EQ(klg::recordOpenReadOnly(s, "NONE.PED", 4, missing), 0);
  ASSERT_EQ(klg::recordRead(missing, 1, buf), 0);
  EXPECT_EQ(buf[0], 0);
}

TEST(ErrorCodes, HostErrorsMapOntoTheTable) {
  struct Case {
    int err, code;
  } cases[] = {
      {0, 0},           {ENOENT, 53},  {ENOSPC, 61}, {EFBIG, 61}, {EDQUOT, 61},
      {ENXIO, 71},      {ENODEV, 71},  {ENOMEDIUM, 71}, {EPIPE, 25}, {EACCES, 70},
      {EROFS, 70},      {EISDIR, 75},  {ENOTDIR, 76}, {ENAMETOOLONG, 64}, {EMFILE, 67},
      {EIO, 57},
  };
  for (const auto& c : cases) EXPECT_EQ(klg::errorCodeFromErrno(c.err), c.code) << c.err;
}

}  // namespace
