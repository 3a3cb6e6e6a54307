// Fixed-length record files read and written by number.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/files/records.h"
#include "support/e2e.h"

namespace {

using klgtest::readFile;
using klgtest::settingsIn;
using klgtest::TempDir;
using klgtest::writeFile;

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

TEST(RecordFiles, AFileOpenedAgainForWritingIsTheOneItsNameGivesNow) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  writeFile(dir.file("R.DAT"), "AAAABBBB");
  klg::RecordFile f;
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", 4, f), 0);
  uint8_t buf[4];
  auto second = [&] {
    EXPECT_EQ(klg::recordRead(f, 2, buf), 0);
    return std::string(reinterpret_cast<char*>(buf), 4);
  };
  // Changed in place by another descriptor: read as it is now.
  writeFile(dir.file("R.DAT"), "AAAACCCC");
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", 4, f), 0);
  EXPECT_EQ(second(), "CCCC");
  // Replaced by a new file renamed over it, as another instance does.
  writeFile(dir.file("NEW.TMP"), "AAAADDDD");
  ASSERT_EQ(::rename(dir.file("NEW.TMP").c_str(), dir.file("R.DAT").c_str()), 0);
  EXPECT_EQ(second(), "CCCC");  // still the file it had open
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", 4, f), 0);
  EXPECT_EQ(second(), "DDDD");
  // Its name now matching another entry case-blind.
  ASSERT_EQ(::rename(dir.file("R.DAT").c_str(), dir.file("r.dat").c_str()), 0);
  writeFile(dir.file("R.DAT.NEW"), "AAAAEEEE");
  ASSERT_EQ(::rename(dir.file("R.DAT.NEW").c_str(), dir.file("r.dat").c_str()), 0);
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", 4, f), 0);
  EXPECT_EQ(second(), "EEEE");
  EXPECT_EQ(f.path, dir.file("r.dat"));
}

TEST(RecordFiles, AFileMadeReadOnlyMeanwhileIsOpenedAgainForReading) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  writeFile(dir.file("R.DAT"), "AAAABBBB");
  // Root may write any file: the owner is a user of its own.
  pid_t pid = ::fork();
  if (pid == 0) {
    constexpr uid_t kUser = 65534;
    if (::geteuid() == 0 && (::chmod(dir.path.c_str(), 0777) != 0 ||
                             ::chown(dir.file("R.DAT").c_str(), kUser, kUser) != 0 ||
                             ::setgid(kUser) != 0 || ::setuid(kUser) != 0))
      ::_exit(2);
    klg::RecordFile f;
    if (klg::recordOpen(s, "R.DAT", 4, f) != 0 || !f.writable) ::_exit(3);
    if (::chmod(dir.file("R.DAT").c_str(), 0444) != 0) ::_exit(4);
    if (klg::recordOpen(s, "R.DAT", 4, f) != 0 || f.writable) ::_exit(5);
    uint8_t buf[4];
    if (klg::recordRead(f, 2, buf) != 0 || std::string(reinterpret_cast<char*>(buf), 4) != "BBBB") ::_exit(6);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(RecordFiles, ARunOfRecordsReadsAsEachOneAlone) {
  TempDir dir;
  klg::Settings s = settingsIn(dir);
  writeFile(dir.file("R.DAT"), "AAAABBBBCC");
  for (bool forWriting : {true, false}) {
    SCOPED_TRACE(forWriting);
    klg::RecordFile f;
    ASSERT_EQ(forWriting ? klg::recordOpen(s, "R.DAT", 4, f) : klg::recordOpenReadOnly(s, "R.DAT", 4, f),
              0);
    uint8_t run[5 * 4], one[4];
    ASSERT_EQ(klg::recordReadRun(f, 2, 5, run), 0);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(klg::recordRead(f, 2 + i, one), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(run) + 4 * i, 4),
                std::string(reinterpret_cast<char*>(one), 4))
          << i;
    }
    EXPECT_EQ(klg::recordReadRun(f, 0, 1, run), klg::kErrBadRecordNumber);
  }
}

}  // namespace
