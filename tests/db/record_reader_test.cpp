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

using klgtest::settingsIn;
using klgtest::TempDir;
using klgtest::writeFile;

constexpr int kLength = 4;

// Record n of `bytes` as a read of that record alone returns it.
std::string expectedRecord(const std::string& bytes, long n) {
  size_t at = static_cast<size_t>(n - 1) * kLength;
  std::string rec = at < bytes.size() ? bytes.substr(at, kLength) : "";
  rec.resize(kLength, '\0');
  return rec;
}

// Forty records of kLength bytes and two bytes of a forty-first.
std::string fortyRecords() {
  std::string bytes;
  for (int k = 0; k < 40; ++k)
    bytes += std::string{static_cast<char>('A' + k % 26), static_cast<char>('0' + k / 26), 'r',
                         static_cast<char>('a' + k % 7)};
  return bytes + "KK";
}

// That file in a folder of its own, opened for reading only.
struct FortyRecords {
  TempDir dir;
  std::string bytes = fortyRecords();
  klg::RecordFile f;
  FortyRecords() {
    writeFile(dir.file("R.PED"), bytes);
    EXPECT_EQ(klg::recordOpenReadOnly(settingsIn(dir), "R.PED", kLength, f), 0);
  }
};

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
  FortyRecords file;
  const std::string& bytes = file.bytes;
  klg::RecordFile& f = file.f;
  f.readAhead = GetParam().readAhead;
  std::vector<long> order;
  for (long n = 1; n <= 44; ++n) order.push_back(n);
  for (long n = 44; n >= 1; --n) order.push_back(n);
  for (int round = 0; round < 3; ++round)
    for (long n : {2L, 8L, 14L, 20L, 26L, 32L, 38L}) order.push_back(n + round);
  for (long n : {3L, 4L, 9L, 2L, 12L, 1L, 41L, 40L, 32767L, 100000L, 5L}) order.push_back(n);
  int fromRecentBlock = 0;
  for (long n : order) {
    int code = -1;
    // The block used last, asked first, points where the view below points,
    // or leaves the record to the view.
    const uint8_t* held = klg::recordInRecentBlock(f, n);
    EXPECT_EQ(readRecordText(f, n, code), expectedRecord(bytes, n)) << "record " << n;
    EXPECT_EQ(code, 0) << "record " << n;
    // Looked at in place: the same bytes, in the block where it holds the
    // whole record, else in the buffer as a read leaves it.
    uint8_t buf[kLength];
    const uint8_t* view = nullptr;
    EXPECT_EQ(klg::recordView(f, n, buf, view), 0) << "record " << n;
    ASSERT_NE(view, nullptr);
    if (held) {
      ++fromRecentBlock;
      EXPECT_EQ(held, view) << "record " << n;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), kLength), expectedRecord(bytes, n))
        << "record " << n;
    bool inBlock = n <= 40 && f.readAhead >= kLength;
    EXPECT_EQ(view != buf, inBlock) << "record " << n;
  }
  if (f.readAhead < kLength) {
    EXPECT_EQ(fromRecentBlock, 0);
  } else if (f.readAhead >= 3 * kLength) {
    EXPECT_GT(fromRecentBlock, 0);
  }
  int code = 0;
  for (long n : {0L, -1L}) {
    EXPECT_EQ(klg::recordInRecentBlock(f, n), nullptr) << "record " << n;
    readRecordText(f, n, code);
    EXPECT_EQ(code, klg::kErrBadRecordNumber) << "record " << n;
    uint8_t buf[kLength];
    const uint8_t* view = nullptr;
    EXPECT_EQ(klg::recordView(f, n, buf, view), klg::kErrBadRecordNumber) << "record " << n;
  }
}

// A scan asks for a record only where the records its last view counted
// run out, and gets every record as a read of it gives it, each block read
// once.
TEST_P(RecordReader, AScanTakesEachRecordOnceFromTheCountedRun) {
  FortyRecords file;
  const std::string& bytes = file.bytes;
  klg::RecordFile& f = file.f;
  f.readAhead = GetParam().readAhead;
  uint8_t buf[kLength];
  const uint8_t* next = nullptr;
  long run = 0;
  unsigned long asked = 0;
  for (long n = 1; n <= 44; ++n) {
    const uint8_t* rec = next;
    if (run > 0) {
      --run;
    } else {
      ++asked;
      ASSERT_EQ(klg::recordScanView(f, n, buf, rec, run), 0) << "record " << n;
      ASSERT_NE(rec, nullptr);
      EXPECT_GE(run, 0);
    }
    next = rec + kLength;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec), kLength), expectedRecord(bytes, n))
        << "record " << n;
  }
  long perBlock = GetParam().readAhead / kLength * klg::kScanBlockTimes;
  if (perBlock < 1) {
    EXPECT_EQ(asked, 44u);  // no blocks: each record alone
    return;
  }
  // Asked again at the first record of each block and at each record that
  // is not whole; each block read once.
  unsigned long firsts = 0, blocks = 0;
  for (long n = 1; n <= 44; ++n) {
    bool first = (n - 1) % perBlock == 0;
    blocks += first;
    firsts += first || n > 40;
  }
  EXPECT_EQ(asked, firsts);
  EXPECT_EQ(f.reads, blocks);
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

// A file opened for reading only, as the module opens its record files,
// fetches the whole small file at its first read and serves every record
// from that.
TEST(RecordReader, AReadOnlyFileIsReadOnceForAllItsRecords) {
  FortyRecords file;
  const std::string& bytes = file.bytes;
  klg::RecordFile& f = file.f;
  int code = -1;
  for (long n : {1L, 40L, 41L, 2L, 20L}) {
    EXPECT_EQ(readRecordText(f, n, code), expectedRecord(bytes, n)) << "record " << n;
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(f.reads, 1u);
}

// Blocks of three records (the read-ahead is rounded down to whole
// records), four of them held, the one used longest ago making room.
TEST(RecordReader, BlocksAreFetchedOnceAndTheOneUsedLongestAgoMakesRoom) {
  FortyRecords file;
  const std::string& bytes = file.bytes;
  klg::RecordFile& f = file.f;
  f.readAhead = 3 * kLength + 2;
  struct Step {
    long record;
    unsigned long reads;  // after reading it
    const char* why;
  };
  const Step steps[] = {
      {1, 1, "block 1-3 fetched"},
      {3, 1, "the last record of a block from the block"},
      {4, 2, "the first record of the next block starts a block"},
      {2, 2, "block 1-3 still held"},
      {7, 3, "block 7-9"},
      {10, 4, "block 10-12: four blocks held"},
      {13, 5, "block 13-15 takes the place of 4-6, used longest ago"},
      {1, 5, "block 1-3 was used since it was fetched: still held"},
      {12, 5, "block 10-12 still held"},
      {5, 6, "block 4-6 fetched again, in the place of 7-9"},
      {13, 6, "block 13-15 still held"},
      {8, 7, "block 7-9 fetched again"},
      {40, 8, "the last block: record 40, two bytes of 41"},
      {41, 8, "the part of record 41 from the last block"},
      {42, 8, "past the end, inside the last block"},
  };
  int code = -1;
  for (const Step& s : steps) {
    EXPECT_EQ(readRecordText(f, s.record, code), expectedRecord(bytes, s.record)) << s.why;
    EXPECT_EQ(code, 0) << s.why;
    EXPECT_EQ(f.reads, s.reads) << "after record " << s.record << ": " << s.why;
  }
}

// A scan reads in a block of its own, twice as long, and leaves the blocks
// of the other reads as they were.
TEST(RecordReader, AScanLeavesTheOtherBlocksAsTheyWere) {
  FortyRecords file;
  klg::RecordFile& f = file.f;
  f.readAhead = 3 * kLength;
  uint8_t buf[kLength];
  const uint8_t* view = nullptr;
  long run = -1;
  for (long n : {1L, 4L, 7L, 10L}) ASSERT_EQ(klg::recordView(f, n, buf, view), 0);
  ASSERT_EQ(f.reads, 4u);
  ASSERT_EQ(klg::recordScanView(f, 13, buf, view, run), 0);
  EXPECT_EQ(run, 5);  // records 14-18
  EXPECT_EQ(f.reads, 5u);
  for (long n : {1L, 4L, 7L, 10L}) {
    ASSERT_EQ(klg::recordView(f, n, buf, view), 0);
    EXPECT_EQ(f.reads, 5u) << "record " << n << " was read again";
  }
  ASSERT_EQ(klg::recordScanView(f, 16, buf, view, run), 0);
  EXPECT_EQ(run, 2);
  EXPECT_EQ(f.reads, 5u) << "the scan's block 13-18 was read again";
  ASSERT_EQ(klg::recordScanView(f, 19, buf, view, run), 0);
  EXPECT_EQ(f.reads, 6u);
  ASSERT_EQ(klg::recordView(f, 13, buf, view), 0);
  EXPECT_EQ(f.reads, 7u) << "a read found the scan's block";
}

TEST(RecordReader, AWritableFileReadsEveryRecordFromTheFile) {
  TempDir dir;
  writeFile(dir.file("R.DAT"), "AAAABBBBCCCC");
  klg::RecordFile rw;
  ASSERT_EQ(klg::recordOpen(settingsIn(dir), "R.DAT", kLength, rw), 0);
  rw.readAhead = klg::kRecordReadAhead;
  int code = 0;
  EXPECT_EQ(readRecordText(rw, 1, code), "AAAA");
  EXPECT_EQ(readRecordText(rw, 2, code), "BBBB");
  EXPECT_EQ(rw.reads, 2u);

  // What is written through it is what it reads next, however much it
  // read before.
  const uint8_t rec[kLength] = {'W', 'X', 'Y', 'Z'};
  ASSERT_EQ(klg::recordWrite(rw, 2, rec), 0);
  EXPECT_EQ(readRecordText(rw, 2, code), "WXYZ");
  EXPECT_EQ(readRecordText(rw, 3, code), "CCCC");
  EXPECT_EQ(rw.reads, 4u);
}

}  // namespace
