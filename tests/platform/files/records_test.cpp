// Fixed-length record files read and written by number.
#include <gtest/gtest.h>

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

}  // namespace
