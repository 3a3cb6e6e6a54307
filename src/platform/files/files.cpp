#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/files/tempfiles.h"

namespace klg {

int errorCodeFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return kErrFileNotFound;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return kErrPermissionDenied;
    case EISDIR: return kErrPathFileAccess;
    case ENOTDIR: return kErrPathNotFound;
    case ENAMETOOLONG:
    case EINVAL: return kErrBadFileName;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return kErrDiskNotReady;
    case EPIPE: return kErrDeviceFault;
    default: return kErrDeviceIo;
  }
}

namespace {

std::vector<std::string> splitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The existing entry of `dir` whose name matches case-blind, else the name.
std::string matchEntry(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

int fail() { return errorCodeFromErrno(errno); }

int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int appendFrom(int fd, std::string& bytes) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    if (n == 0) return 0;
    bytes.append(buf, static_cast<size_t>(n));
  }
}

// The old bytes of a file that is appended to, first in its replacement.
int copyInto(const std::string& path, int to) {
  int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return fail();
  char buf[65536];
  int code = 0;
  for (;;) {
    ssize_t n = ::read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = fail();
    if (n <= 0) break;
    code = writeAll(to, buf, static_cast<size_t>(n));
    if (code != 0) break;
  }
  ::close(from);
  return code;
}

}  // namespace

std::string hostPath(const Settings& settings, const std::string& dosName) {
  std::string rest = dosName;
  std::string base = settings.workDir;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    int drive = std::toupper(static_cast<unsigned char>(rest[0])) - 'A';
    if (!settings.drives[drive].empty()) base = settings.drives[drive];
    rest = rest.substr(2);
  }
  std::string path = base;
  for (const std::string& part : splitComponents(rest)) {
    if (part == ".") continue;
    path += "/" + matchEntry(path, part);
  }
  return path;
}

bool fileExists(const Settings& settings, const std::string& dosName) {
  if (dosName.empty()) return false;
  struct stat st;
  return ::stat(hostPath(settings, dosName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int deleteFile(const Settings& settings, const std::string& dosName) {
  return ::unlink(hostPath(settings, dosName).c_str()) == 0 ? 0 : fail();
}

int readLines(const Settings& settings, const std::string& dosName, int count,
              std::vector<std::string>& lines) {
  lines.clear();
  std::string path = hostPath(settings, dosName);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int code = S_ISDIR(st.st_mode) ? kErrPathFileAccess : fail();
    ::close(fd);
    return code;
  }
  std::string line;
  bool inLine = false, lastCr = false, ended = false;
  char buf[8192];
  while (!ended && static_cast<int>(lines.size()) < count) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = fail();
      ::close(fd);
      return code;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n && static_cast<int>(lines.size()) < count; ++i) {
      char c = buf[i];
      if (c == '\x1a') {
        ended = true;
        break;
      }
      if (c == '\n' && lastCr) {
        lastCr = false;
        continue;
      }
      lastCr = false;
      if (c == '\r' || c == '\n') {
        lines.push_back(line);
        line.clear();
        inLine = false;
        lastCr = (c == '\r');
        continue;
      }
      line += c;
      inLine = true;
    }
  }
  ::close(fd);
  if (inLine && static_cast<int>(lines.size()) < count) lines.push_back(line);
  return static_cast<int>(lines.size()) < count ? kErrReadPastEnd : 0;
}

int replacementBegin(const std::string& path, bool keepOld, Replacement& r) {
  replacementAbandon(r);
  r.path = path;
  r.temporary = path + kTemporarySuffix;
  // A temporary of ours left by a run that was killed goes first.
  ::unlink(r.temporary.c_str());
  temporaryInUse(r.temporary.c_str());
  struct stat old;
  bool existed = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  r.fd = ::open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (r.fd < 0) {
    int code = fail();
    temporaryDone();
    return code;
  }
  int code = 0;
  if (existed) {
    // The new file keeps the old one's permissions.
    ::fchmod(r.fd, old.st_mode & 07777);
    if (keepOld) code = copyInto(path, r.fd);
  }
  if (code != 0) replacementAbandon(r);
  return code;
}

int replacementCommit(Replacement& r) {
  if (r.fd < 0) return 0;
  int code = ::fsync(r.fd) == 0 ? 0 : fail();
  if (::close(r.fd) != 0 && code == 0) code = fail();
  r.fd = -1;
  if (code == 0 && ::rename(r.temporary.c_str(), r.path.c_str()) != 0) code = fail();
  if (code != 0) ::unlink(r.temporary.c_str());
  temporaryDone();
  return code;
}

void replacementAbandon(Replacement& r) {
  if (r.fd < 0) return;
  ::close(r.fd);
  r.fd = -1;
  ::unlink(r.temporary.c_str());
  temporaryDone();
}

int writeAllTo(int fd, const std::string& bytes) { return writeAll(fd, bytes.data(), bytes.size()); }
int writeAllTo(int fd, const char* data, size_t size) { return writeAll(fd, data, size); }

int writeHostFileReplacing(const std::string& path, const std::string& bytes) {
  Replacement r;
  int code = replacementBegin(path, false, r);
  if (code == 0) code = writeAll(r.fd, bytes.data(), bytes.size());
  return code == 0 ? replacementCommit(r) : code;
}

int writeFileReplacing(const Settings& settings, const std::string& dosName,
                       const std::string& bytes) {
  return writeHostFileReplacing(hostPath(settings, dosName), bytes);
}

int readFileWhole(const Settings& settings, const std::string& dosName, std::string& bytes) {
  bytes.clear();
  int fd = ::open(hostPath(settings, dosName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail();
  int code = appendFrom(fd, bytes);
  ::close(fd);
  return code;
}

int writeLinesReplacing(const Settings& settings, const std::string& dosName,
                        const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  return writeFileReplacing(settings, dosName, bytes);
}

namespace {
int openRecord(const std::string& path, int flags, int length, RecordFile& file) {
  recordClose(file);
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrPathFileAccess;
  }
  file.fd = fd;
  file.length = length;
  file.writable = (flags & O_RDWR) != 0;
  file.path = path;
  file.readAhead = 0;
  return 0;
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

int readOneRecord(const RecordFile& file, long n, uint8_t* buffer) {
  size_t done = 0;
  return readAt(file.fd, buffer, static_cast<size_t>(file.length),
                static_cast<off_t>(n - 1) * file.length, done);
}

void dropBlocks(RecordFile& file) {
  for (RecordBlock& b : file.blocks) b.first = 0;
}

// The block that holds record n, read when none does. Blocks start at
// whole multiples of their record count. nullptr: the block could not be
// read.
const RecordBlock* blockOf(RecordFile& file, long n, long perBlock) {
  long first = (n - 1) / perBlock * perBlock + 1;
  RecordBlock* room = &file.blocks[0];
  for (RecordBlock& b : file.blocks) {
    if (b.first == first) {
      b.lastUse = ++file.uses;
      return &b;
    }
    if (b.lastUse < room->lastUse) room = &b;
  }
  size_t size = static_cast<size_t>(perBlock) * static_cast<size_t>(file.length);
  room->data.resize(size);
  room->first = 0;
  size_t done = 0;
  if (readAt(file.fd, room->data.data(), size, static_cast<off_t>(first - 1) * file.length, done) != 0)
    return nullptr;
  room->first = first;
  room->bytes = static_cast<long>(done);
  room->lastUse = ++file.uses;
  return room;
}
}  // namespace

int recordOpen(const Settings& settings, const std::string& dosName, int length, RecordFile& file) {
  std::string path = hostPath(settings, dosName);
  int code = openRecord(path, O_RDWR | O_CREAT, length, file);
  // A file the user may not change can still be read; writing it then
  // fails with the permission error.
  if (code == kErrPermissionDenied && ::access(path.c_str(), F_OK) == 0)
    code = openRecord(path, O_RDONLY, length, file);
  return code;
}

int recordOpenReadOnly(const Settings& settings, const std::string& dosName, int length,
                       RecordFile& file) {
  std::string path = hostPath(settings, dosName);
  int code = openRecord(path, O_RDONLY, length, file);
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
  file.uses = 0;
}

int recordRead(RecordFile& file, long n, uint8_t* buffer) {
  if (n < 1) return kErrBadRecordNumber;
  size_t length = static_cast<size_t>(file.length);
  long perBlock = file.length > 0 ? file.readAhead / file.length : 0;
  if (file.fd < 0 || file.writable || perBlock < 1) {
    std::memset(buffer, 0, length);
    return file.fd < 0 ? 0 : readOneRecord(file, n, buffer);
  }
  // A block that cannot be read whole may still hold a readable record n:
  // the record alone is read then, and its own failure is the one reported.
  const RecordBlock* block = blockOf(file, n, perBlock);
  if (!block) {
    std::memset(buffer, 0, length);
    return readOneRecord(file, n, buffer);
  }
  long at = (n - block->first) * file.length;
  long present = at < block->bytes ? block->bytes - at : 0;
  if (present > file.length) present = file.length;
  std::memcpy(buffer, block->data.data() + at, static_cast<size_t>(present));
  std::memset(buffer + present, 0, length - static_cast<size_t>(present));
  return 0;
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
