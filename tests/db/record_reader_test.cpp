// Reading records out of blocks gives, for every record number, what a read
// of that one record gives: the same bytes, the same zero padding and the
// same errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "support/e2e.h"

namespace {

using klgtest::TempDir;
using klgtest::writeFile;

constexpr int kLength = 4;

klg::Settings settingsIn(const TempDir& dir) {
  klg::Settings s;
  s.workDir = dir.path;
  return s;
}

// Record n of `bytes` as a read of that record alone returns it.
std::string expectedRecord(const std::string& bytes, long n) {
  size_t at = static_cast<size_t>(n - 1) * kLength;
  std::string rec = at < bytes.size() ? bytes.substr(at, kLength) : "";
  rec.resize(kLength, '\0');
  return rec;
}

std::string readRecordText(klg::RecordFile& f, long n, int& code) {
  uint8_t buf[kLength];
  code = klg::recordRead(f, n, buf);
  return std::string(reinterpret_cast<char*>(buf), kLength);
}

struct ReadAheadCase {
  const char* name;
  long readAhead;
};

class RecordReader : public testing::TestWithParam<ReadAheadCase> {};

// Forty records and two bytes of a forty-first, read forwards, backwards,
// across block ends, round more blocks than a file holds at once, and past
// the end of the file.
TEST_P(RecordReader, EveryRecordNumberReadsAsItsOwnRecord) {
  TempDir dir;
  std::string bytes;
  for (int k = 0; k < 40; ++k)
    bytes += std::string{static_cast<char>('A' + k % 26), static_cast<char>('0' + k / 26), 'r',
                         static_cast<char>('a' + k % 7)};
  bytes += "KK";
  writeFile(dir.file("R.PED"), bytes);
  klg::RecordFile f;
  ASSERT_EQ(klg::recordOpenReadOnly(settingsIn(dir), "R.PED", kLength, f), 0);
  f.readAhead = GetParam().readAhead;
  std::vector<long> order;
  for (long n = 1; n <= 44; ++n) order.push_back(n);
  for (long n = 44; n >= 1; --n) order.push_back(n);
  for (int round = 0; round < 3; ++round)
    for (long n : {2L, 8L, 14L, 20L, 26L, 32L, 38L}) order.push_back(n + round);
  for (long n : {3L, 4L, 9L, 2L, 12L, 1L, 41L, 40L, 32767L, 100000L, 5L}) order.push_back(n);
  for (long n : order) {
    int code = -1;
    EXPECT_EQ(readRecordText(f, n, code), expectedRecord(bytes, n)) << "record " << n;
    EXPECT_EQ(code, 0) << "record " << n;
  }
  int code = 0;
  for (long n : {0L, -1L}) {
    readRecordText(f, n, code);
    EXPECT_EQ(code, klg::kErrBadRecordNumber) << "record " << n;
  }
}

TEST_P(RecordReader, AMissingFileReadsAsEmptyRecords) {
  TempDir dir;
  klg::RecordFile f;
  ASSERT_EQ(klg::recordOpenReadOnly(settingsIn(dir), "NONE.GRP", kLength, f), 0);
  f.readAhead = GetParam().readAhead;
  for (long n : {1L, 2L, 40000L}) {
    int code = -1;
    EXPECT_EQ(readRecordText(f, n, code), std::string(kLength, '\0'));
    EXPECT_EQ(code, 0);
  }
}

// A file whose first bytes cannot be read: the process's own memory image,
// which has nothing at address 0.
TEST_P(RecordReader, AnUnreadableRecordIsReportedAsADeviceError) {
  klg::Settings s;
  s.drives['P' - 'A'] = "/proc/self";
  klg::RecordFile f;
  ASSERT_EQ(klg::recordOpenReadOnly(s, "P:MEM", kLength, f), 0);
  f.readAhead = GetParam().readAhead;
  int code = 0;
  readRecordText(f, 1, code);
  EXPECT_EQ(code, klg::kErrDeviceIo);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, RecordReader,
                         testing::Values(ReadAheadCase{"OneRecordAtATime", 0},
                                         ReadAheadCase{"BelowOneRecord", kLength - 1},
                                         ReadAheadCase{"ExactlyOneRecord", kLength},
                                         ReadAheadCase{"ThreeRecordsAndABit", 3 * kLength + 2},
                                         ReadAheadCase{"WholeFileInOneBlock", klg::kRecordReadAhead}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RecordReader, ReadOnlyFilesReadAheadAndWritableOnesDoNot) {
  TempDir dir;
  writeFile(dir.file("R.DAT"), "AAAABBBBCCCC");
  klg::Settings s = settingsIn(dir);
  klg::RecordFile readOnly;
  ASSERT_EQ(klg::recordOpenReadOnly(s, "R.DAT", kLength, readOnly), 0);
  EXPECT_EQ(readOnly.readAhead, klg::kRecordReadAhead);

  // What is written through a file opened for writing is what it reads
  // next, however much it read before.
  klg::RecordFile rw;
  ASSERT_EQ(klg::recordOpen(s, "R.DAT", kLength, rw), 0);
  rw.readAhead = klg::kRecordReadAhead;
  int code = 0;
  EXPECT_EQ(readRecordText(rw, 1, code), "AAAA");
  const uint8_t rec[kLength] = {'W', 'X', 'Y', 'Z'};
  ASSERT_EQ(klg::recordWrite(rw, 2, rec), 0);
  EXPECT_EQ(readRecordText(rw, 2, code), "WXYZ");
  EXPECT_EQ(readRecordText(rw, 3, code), "CCCC");
}

}  // namespace
