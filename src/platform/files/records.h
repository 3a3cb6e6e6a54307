// Fixed-length record files read and written by record number, with the
// blocks read ahead for a scan. Every operation returns 0 or an error code
// of platform/errors.h.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>
#include <ctime>

#include "platform/settings.h"

namespace klg {

// A fixed-length record file opened by record number.
struct RecordFile;
void recordClose(RecordFile& file);

// Bytes fetched at once from a file opened for reading only: a scan or a
// listing then costs one system call per block of records, not per record.
inline constexpr long kRecordReadAhead = 64 * 1024;
// Blocks held per file. A person listing follows each person's links into
// the group and address files, which run behind the persons in a few
// stretches at once (children point back to their parents' group).
inline constexpr int kRecordBlocks = 4;
// A scan reads on through the whole file, in a block of its own of this
// many times the records of the others: half the system calls, and the
// blocks a listing keeps stay as they are.
inline constexpr long kScanBlockTimes = 2;
// The search's scan reads through one file and ends: a block as long as the
// others. Each page of a new block is faulted in at its first read, which
// in a search costs more than the reads a longer block saves.
inline constexpr long kSearchScanBlockTimes = 1;

// Records `first` onwards as read; `bytes` of them present, fewer at the
// end of the file. first 0: nothing held.
struct RecordBlock {
  // Taken at its first fetch and kept while the file is open; never
  // cleared, since only the bytes read are looked at.
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  long first = 0;
  long bytes = 0;
  unsigned long lastUse = 0;
};

struct RecordFile {
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile() { recordClose(*this); }

  int fd = -1;
  int length = 0;
  bool writable = false;
  std::string path;  // host path
  // Bytes read ahead, rounded down to whole records; below one record every
  // read fetches just its record. A file opened for writing never reads
  // ahead, so what was written is what is read.
  long readAhead = 0;
  // The blocks last fetched; the one used longest ago makes room.
  std::array<RecordBlock, kRecordBlocks> blocks;
  RecordBlock scan;  // the block of recordScanView
  unsigned long uses = 0;
  size_t recentBlock = 0;  // the block used last
  // Blocks and single records fetched from the file since it was made, kept
  // across openings: what the blocks save is seen here.
  unsigned long reads = 0;
  // The file as opened: an opening for writing keeps it while the name
  // still gives this file and nothing of it has changed since.
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  timespec changed{};
};

// Only regular files are record files: a FIFO or a device in place of one
// is refused as a missing file, without waiting for it.
// Opens for reading and writing, creating the file when missing. The file
// such an opening holds stays open where the name still gives it unchanged.
int recordOpen(const Settings& settings, const std::string& dosName, int length, RecordFile& file);
// Opens an existing file for reading only, reading ahead kRecordReadAhead
// bytes; a missing file reads as empty.
int recordOpenReadOnly(const Settings& settings, const std::string& dosName, int length,
                       RecordFile& file);
void recordClose(RecordFile& file);
// Record n from 1; beyond the end the buffer is zero bytes. n < 1: kErrBadRecordNumber.
int recordRead(RecordFile& file, long n, uint8_t* buffer);
// Records first .. first + count - 1 into the buffer, one after the other,
// as that many recordRead calls give them when none fails; a file read one
// record at a time (opened for writing, or without read-ahead) is read so
// in one call. A failure leaves the buffer undefined: the records can then
// be read one by one, each with its own failure.
int recordReadRun(RecordFile& file, long first, long count, uint8_t* buffer);
// Record n as recordRead gives it, without the copy where a block holds it
// whole: `view` then points into the block, valid until the next read of the
// file; else at `buffer`, filled as recordRead fills it.
int recordView(RecordFile& file, long n, uint8_t* buffer, const uint8_t*& view);
int recordWrite(RecordFile& file, long n, const uint8_t* buffer);
// Record n as recordView gives it, for a scan that reads on through the
// file, from the scan's own block (`times` the records of the others; the
// other blocks are neither used nor changed): `run` is the number of records
// after n that the block holds whole, at once after the view (0 where the
// view is the buffer). The view is valid until the next scan view of the
// file.
int recordScanView(RecordFile& file, long n, uint8_t* buffer, const uint8_t*& view, long& run,
                   long times = kScanBlockTimes);

// Record n where the block used last holds it whole, as recordView would
// point at it there, the block's use counted alike; nullptr otherwise, and
// recordView does the rest. Scans ask for every record, mostly in the block
// read last.
inline const uint8_t* recordInRecentBlock(RecordFile& file, long n) {
  RecordBlock& b = file.blocks[file.recentBlock];
  if (b.first <= 0 || n < b.first || file.fd < 0 || file.writable || file.length <= 0) return nullptr;
  long end = (n - b.first + 1) * file.length;  // the record's end in the block
  if (end > b.bytes || end > file.readAhead) return nullptr;
  b.lastUse = ++file.uses;
  return b.data.get() + (end - file.length);
}

}  // namespace klg
