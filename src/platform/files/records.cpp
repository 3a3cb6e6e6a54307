#include "platform/files/records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {

namespace {
int fail() { return errorCodeFromErrno(errno); }

// Takes the descriptor of a newly opened file as the record file. Opened
// without waiting, so that a FIFO does not hold the start; it is refused
// here like any file that is not a regular one.
int takeRecordFile(int fd, const std::string& path, int flags, int length, RecordFile& file) {
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return folder ? kErrPathFileAccess : kErrFileNotFound;
  }
  ::fcntl(fd, F_SETFL, 0);
  file.fd = fd;
  file.length = length;
  file.writable = (flags & O_RDWR) != 0;
  file.path = path;
  file.readAhead = 0;
  file.device = st.st_dev;
  file.inode = st.st_ino;
  file.mode = st.st_mode;
  file.owner = st.st_uid;
  file.group = st.st_gid;
  file.changed = st.st_ctim;
  return 0;
}

constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC;

int openRecord(const std::string& path, int flags, int length, RecordFile& file) {
  recordClose(file);
  return takeRecordFile(::open(path.c_str(), flags | kOpenFlags, 0644), path, flags, length, file);
}

int openRecordByName(const Settings& settings, const std::string& dosName, int flags, int length,
                     RecordFile& file, std::string& path) {
  recordClose(file);
  int fd = openHostFile(settings, dosName, flags | kOpenFlags, path);
  return takeRecordFile(fd, path, flags, length, file);
}

// Whether the file held open for writing is still the one the name gives,
// unchanged since its opening (its mode and owners as they were, and its
// status change time, which moves with every change of them, of its ACL or
// its links, even where a file system keeps no ACL or a coarse time), so
// that opening it again would give the same file in the same mode. Its
// records are read from the file every time, so nothing read before stays.
bool heldFileStands(const Settings& settings, const std::string& dosName, const RecordFile& file) {
  if (file.fd < 0 || !file.writable) return false;
  std::string path = literalHostPath(settings, dosName);
  struct stat st;
  if (path != file.path || ::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_dev == file.device && st.st_ino == file.inode &&
         st.st_mode == file.mode && st.st_uid == file.owner && st.st_gid == file.group &&
         st.st_ctim.tv_sec == file.changed.tv_sec && st.st_ctim.tv_nsec == file.changed.tv_nsec;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
int readAt(int fd, uint8_t* into, size_t size, off_t offset, size_t& done) {
  done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return 0;
}

int readOneRecord(RecordFile& file, long n, uint8_t* buffer) {
  ++file.reads;
  size_t done = 0;
  return readAt(file.fd, buffer, static_cast<size_t>(file.length),
                static_cast<off_t>(n - 1) * file.length, done);
}

void dropBlocks(RecordFile& file) {
  for (RecordBlock& b : file.blocks) b.first = 0;
  file.scan.first = 0;
}

// Reads the records from `first` into the block. False: the block could
// not be read, and it holds nothing.
bool fillBlock(RecordFile& file, RecordBlock& block, long first, long perBlock) {
  size_t size = static_cast<size_t>(perBlock) * static_cast<size_t>(file.length);
  if (block.size != size) {
    block.data.reset(new uint8_t[size]);
    block.size = size;
  }
  block.first = 0;
  ++file.reads;
  size_t done = 0;
  if (readAt(file.fd, block.data.get(), size, static_cast<off_t>(first - 1) * file.length, done) != 0)
    return false;
  block.first = first;
  block.bytes = static_cast<long>(done);
  return true;
}

// The block that holds record n, read when none does. Blocks start at
// whole multiples of their record count. nullptr: the block could not be
// read.
const RecordBlock* blockOf(RecordFile& file, long n, long perBlock) {
  // A scan reads on in the block it read last.
  RecordBlock& recent = file.blocks[file.recentBlock];
  if (recent.first > 0 && n >= recent.first && n - recent.first < perBlock) {
    recent.lastUse = ++file.uses;
    return &recent;
  }
  long first = (n - 1) / perBlock * perBlock + 1;
  RecordBlock* room = &file.blocks[0];
  for (RecordBlock& b : file.blocks) {
    if (b.first == first) {
      b.lastUse = ++file.uses;
      file.recentBlock = static_cast<size_t>(&b - file.blocks.data());
      return &b;
    }
    if (b.lastUse < room->lastUse) room = &b;
  }
  file.recentBlock = static_cast<size_t>(room - file.blocks.data());
  if (!fillBlock(file, *room, first, perBlock)) return nullptr;
  room->lastUse = ++file.uses;
  return room;
}

// The scan's block that holds record n, read when it does not.
const RecordBlock* scanBlockOf(RecordFile& file, long n, long perBlock) {
  RecordBlock& b = file.scan;
  if (b.first > 0 && n >= b.first && n - b.first < perBlock) return &b;
  return fillBlock(file, b, (n - 1) / perBlock * perBlock + 1, perBlock) ? &b : nullptr;
}
}  // namespace

int recordOpen(const Settings& settings, const std::string& dosName, int length, RecordFile& file) {
  if (heldFileStands(settings, dosName, file)) {
    for (RecordBlock& b : file.blocks) b = RecordBlock{};
    file.scan = RecordBlock{};
    file.uses = 0;
    file.length = length;
    file.readAhead = 0;
    return 0;
  }
  std::string path;
  int code = openRecordByName(settings, dosName, O_RDWR | O_CREAT, length, file, path);
  // A file the user may not change can still be read; writing it then
  // fails with the permission error.
  if (code == kErrPermissionDenied && ::access(path.c_str(), F_OK) == 0)
    code = openRecord(path, O_RDONLY, length, file);
  return code;
}

int recordOpenReadOnly(const Settings& settings, const std::string& dosName, int length,
                       RecordFile& file) {
  std::string path;
  int code = openRecordByName(settings, dosName, O_RDONLY, length, file, path);
  if (code == kErrFileNotFound) {
    file.fd = -1;
    file.length = length;
    file.writable = false;
    file.path = path;
    code = 0;
  }
  if (code == 0) file.readAhead = kRecordReadAhead;
  return code;
}

void recordClose(RecordFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  for (RecordBlock& b : file.blocks) b = RecordBlock{};
  file.scan = RecordBlock{};
  file.uses = 0;
}

namespace {
long recordsPerBlock(const RecordFile& file) {
  return file.length > 0 ? file.readAhead / file.length : 0;
}

// A file open for writing, or one read without blocks, is read a record at
// a time, so that what it holds now is what is read.
bool readsRecordByRecord(const RecordFile& file) {
  return file.writable || recordsPerBlock(file) < 1;
}

// Reads record n into the buffer, or, when the view is wanted and the
// block holds the whole record, only points the view at it there; `run`
// (a scan's read, from the scan's block of `times` the records of the
// others) then counts the whole records after it in the block.
int fetchRecord(RecordFile& file, long n, uint8_t* buffer, const uint8_t** view, long* run,
                long times = 1) {
  if (view) *view = buffer;
  if (run) *run = 0;
  if (n < 1) return kErrBadRecordNumber;
  size_t length = static_cast<size_t>(file.length);
  if (file.fd < 0 || readsRecordByRecord(file)) {
    std::memset(buffer, 0, length);
    return file.fd < 0 ? 0 : readOneRecord(file, n, buffer);
  }
  // A block that cannot be read whole may still hold a readable record n:
  // the record alone is read then, and its own failure is the one reported.
  long perBlock = recordsPerBlock(file) * times;
  const RecordBlock* block = run ? scanBlockOf(file, n, perBlock) : blockOf(file, n, perBlock);
  if (!block) {
    std::memset(buffer, 0, length);
    return readOneRecord(file, n, buffer);
  }
  long at = (n - block->first) * file.length;
  long present = at < block->bytes ? block->bytes - at : 0;
  if (view && present >= file.length) {
    *view = block->data.get() + at;
    if (run) *run = present / file.length - 1;
    return 0;
  }
  if (present > file.length) present = file.length;
  std::memcpy(buffer, block->data.get() + at, static_cast<size_t>(present));
  std::memset(buffer + present, 0, length - static_cast<size_t>(present));
  return 0;
}
}  // namespace

int recordRead(RecordFile& file, long n, uint8_t* buffer) {
  return fetchRecord(file, n, buffer, nullptr, nullptr);
}

int recordReadRun(RecordFile& file, long first, long count, uint8_t* buffer) {
  if (first < 1) return kErrBadRecordNumber;
  size_t length = static_cast<size_t>(file.length);
  bool direct = file.fd >= 0 && readsRecordByRecord(file);
  if (!direct) {
    for (long i = 0; i < count; ++i)
      if (int code = recordRead(file, first + i, buffer + static_cast<size_t>(i) * length); code != 0)
        return code;
    return 0;
  }
  size_t size = static_cast<size_t>(count) * length;
  std::memset(buffer, 0, size);
  ++file.reads;
  size_t done = 0;
  return readAt(file.fd, buffer, size, static_cast<off_t>(first - 1) * file.length, done);
}

int recordView(RecordFile& file, long n, uint8_t* buffer, const uint8_t*& view) {
  return fetchRecord(file, n, buffer, &view, nullptr);
}

int recordScanView(RecordFile& file, long n, uint8_t* buffer, const uint8_t*& view, long& run,
                   long times) {
  return fetchRecord(file, n, buffer, &view, &run, times);
}

int recordWrite(RecordFile& file, long n, const uint8_t* buffer) {
  if (n < 1) return kErrBadRecordNumber;
  if (file.fd < 0 || !file.writable) return kErrPermissionDenied;
  dropBlocks(file);
  off_t offset = static_cast<off_t>(n - 1) * file.length;
  size_t done = 0;
  while (done < static_cast<size_t>(file.length)) {
    ssize_t put = ::pwrite(file.fd, buffer + done, static_cast<size_t>(file.length) - done,
                           offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace klg
