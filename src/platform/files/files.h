// The file system as the module sees it: DOS names on the host, line files
// and fixed-length record files. Every operation returns 0 or an error code
// of platform/errors.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/files/tempfiles.h"

namespace klg {

// "C:\KLG\SMITH.PED" -> host path. A drive with a KLG_DRIVE_x mapping goes to
// that folder; other drives and names without a drive go under the working
// directory. Each component matches an existing name case-blind; a name
// that does not exist is used as written. ".." goes up a folder and stops
// at the drive's root, as on the drives of the old system, so that no
// name leaves the folder its drive maps to.
std::string hostPath(const Settings& settings, const std::string& dosName);

bool fileExists(const Settings& settings, const std::string& dosName);
// Whether two host paths name one file (the same device and inode; equal
// names when neither exists yet).
bool sameHostFile(const std::string& a, const std::string& b);
// Flushes the folder that holds the path, so that a name just made or
// renamed there survives a power loss.
int flushFolderOf(const std::string& hostPath);
int deleteFile(const Settings& settings, const std::string& dosName);

// Reads the first `count` lines (CR LF, LF or CR ends; Ctrl+Z ends the file).
// A file with fewer lines gives kErrReadPastEnd.
int readLines(const Settings& settings, const std::string& dosName, int count,
              std::vector<std::string>& lines);
// Replaces the file by the lines, each ended by CR LF; written to a temporary
// file in the same folder and renamed over the old one.
int writeLinesReplacing(const Settings& settings, const std::string& dosName,
                        const std::vector<std::string>& lines);
// Replaces a whole file with the bytes, the same way.
int writeFileReplacing(const Settings& settings, const std::string& dosName,
                       const std::string& bytes);
// The whole file.
int readFileWhole(const Settings& settings, const std::string& dosName, std::string& bytes);

// The temporaries of replaced files are the file's name, a dot, the id of
// the process that writes it and this suffix: two instances never share one.
inline constexpr const char* kTemporarySuffix = ".klgtmp";

// A file being replaced: the new bytes go to a temporary beside it, which
// the commit renames over it; until then the old file stays as it was, and
// on any failure or signal the temporary is removed. A name that is a
// symlink keeps its link: the file it points to is the one replaced, its
// temporary in that file's folder. The new file gets the old one's owner
// and group (as far as the system permits), mode and access ACL.
struct Replacement;
void replacementAbandon(Replacement& r);

struct Replacement {
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { replacementAbandon(*this); }

  std::string path;       // host path of the file replaced
  std::string temporary;  // host path of its temporary
  int fd = -1;            // the temporary, open for writing
  int signalSlot = -1;    // where the signal clean-up holds the temporary
};
// keepOld: the temporary starts with the old file's bytes (an append).
int replacementBegin(const std::string& hostPath, bool keepOld, Replacement& r);
int replacementCommit(Replacement& r);
// A whole file replaced with the bytes through a Replacement, by host path.
int writeHostFileReplacing(const std::string& hostPath, const std::string& bytes);
// An exclusive advisory lock (flock) of an existing file, for a change
// that reads the file and writes it back: a second instance waits until
// the first has put its new file in place, and then locks that one.
struct FileLock {
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  int fd = -1;
};
int fileLock(const Settings& settings, const std::string& dosName, FileLock& lock);
void fileUnlock(FileLock& lock);

// Writes all the bytes to an open file; 0 or an error code.
int writeAllTo(int fd, const std::string& bytes);
int writeAllTo(int fd, const char* data, size_t size);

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

// Records `first` onwards as read; `bytes` of them present, fewer at the
// end of the file. first 0: nothing held.
struct RecordBlock {
  std::vector<uint8_t> data;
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
  unsigned long uses = 0;
  // Blocks and single records fetched from the file since it was made, kept
  // across openings: what the blocks save is seen here.
  unsigned long reads = 0;
};

// Only regular files are record files: a FIFO or a device in place of one
// is refused as a missing file, without waiting for it.
// Opens for reading and writing, creating the file when missing.
int recordOpen(const Settings& settings, const std::string& dosName, int length, RecordFile& file);
// Opens an existing file for reading only, reading ahead kRecordReadAhead
// bytes; a missing file reads as empty.
int recordOpenReadOnly(const Settings& settings, const std::string& dosName, int length,
                       RecordFile& file);
void recordClose(RecordFile& file);
// Record n from 1; beyond the end the buffer is zero bytes. n < 1: kErrBadRecordNumber.
int recordRead(RecordFile& file, long n, uint8_t* buffer);
int recordWrite(RecordFile& file, long n, const uint8_t* buffer);

}  // namespace klg
