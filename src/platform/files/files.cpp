#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <climits>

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
    case EEXIST: return kErrFileExists;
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
  // The drive's root is `base`; ".." never climbs above it.
  std::vector<size_t> ends;
  std::string path = base;
  for (const std::string& part : splitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!ends.empty()) {
        path.resize(ends.back());
        ends.pop_back();
      }
      continue;
    }
    ends.push_back(path.size());
    path += "/" + matchEntry(path, part);
  }
  return path;
}

bool fileExists(const Settings& settings, const std::string& dosName) {
  if (dosName.empty()) return false;
  struct stat st;
  return ::stat(hostPath(settings, dosName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sameHostFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int deleteFile(const Settings& settings, const std::string& dosName) {
  return ::unlink(hostPath(settings, dosName).c_str()) == 0 ? 0 : fail();
}

int readLines(const Settings& settings, const std::string& dosName, int count,
              std::vector<std::string>& lines) {
  lines.clear();
  std::string path = hostPath(settings, dosName);
  // Not blocking on a FIFO: the check below refuses one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int code = S_ISDIR(st.st_mode) ? kErrPathFileAccess : kErrFileNotFound;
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

namespace {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name finally stands for: a symlink's target, link by link
// (a link to a link, a relative link from the link's own folder). A name
// that is not a link, or does not exist, stands for itself.
int finalTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
    if (n < 0) return 0;
    if (n == static_cast<ssize_t>(sizeof buf)) return kErrBadFileName;
    std::string link(buf, static_cast<size_t>(n));
    target = link[0] == '/' ? link : folderOf(target) + "/" + link;
  }
  return errorCodeFromErrno(ELOOP);
}

// "NAME.<pid>.klgtmp" (or the older "NAME.klgtmp"): the process id in it,
// or 0 for the older form; -1 for any other name.
long temporaryOwner(const std::string& entry, const std::string& base) {
  std::string suffix = kTemporarySuffix;
  if (entry == base + suffix) return 0;
  if (entry.size() <= base.size() + 1 + suffix.size()) return -1;
  if (entry.compare(0, base.size() + 1, base + ".") != 0) return -1;
  if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  std::string digits = entry.substr(base.size() + 1, entry.size() - base.size() - 1 - suffix.size());
  if (digits.empty() || digits.size() > 9) return -1;
  for (char c : digits)
    if (c < '0' || c > '9') return -1;
  return std::stol(digits);
}

// Temporaries of the file left by runs that were killed: those of ours and
// of processes that are gone. Another instance's live temporary stays.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d)) {
    long pid = temporaryOwner(e->d_name, base);
    if (pid < 0) continue;
    bool gone = pid == 0 || pid == ::getpid() ||
                (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (gone) stale.push_back(folder + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& path : stale) ::unlink(path.c_str());
}

// The new file takes the old one's owner and group where the system lets
// it (root, or a group of the user's), then its mode (after the owner,
// which clears set-id bits) and an access ACL beyond the mode bits.
int takeOwnership(const std::string& old, const struct stat& st, int fd) {
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    [[maybe_unused]] int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail();
  acl_t acl = ::acl_get_file(old.c_str(), ACL_TYPE_ACCESS);
  if (!acl) return errno == ENOTSUP || errno == ENOSYS ? 0 : fail();
  int code = 0;
  if (::acl_equiv_mode(acl, nullptr) == 1 && ::acl_set_fd(fd, acl) != 0) code = fail();
  ::acl_free(acl);
  return code;
}

}  // namespace

int flushFolderOf(const std::string& path) {
  int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail();
  int code = 0;
  // Some file systems cannot flush a folder; their names are as durable as
  // they get.
  if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) code = fail();
  ::close(dir);
  return code;
}

int replacementBegin(const std::string& path, bool keepOld, Replacement& r) {
  replacementAbandon(r);
  int code = finalTarget(path, r.path);
  if (code != 0) return code;
  std::string base = baseOf(r.path);
  removeStaleTemporaries(folderOf(r.path), base);
  r.temporary = folderOf(r.path) + "/" + base + "." + std::to_string(::getpid()) + kTemporarySuffix;
  struct stat old;
  bool existed = ::stat(r.path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  r.signalSlot = temporaryAdd(r.temporary.c_str());
  // Nobody else may read the new bytes before they have the old file's
  // owner and mode.
  r.fd = ::open(r.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                existed ? 0600 : 0644);
  if (r.fd < 0) {
    code = fail();
    temporaryRemove(r.signalSlot);
    r.signalSlot = -1;
    return code;
  }
  if (existed) {
    code = takeOwnership(r.path, old, r.fd);
    if (code == 0 && keepOld) code = copyInto(r.path, r.fd);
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
  temporaryRemove(r.signalSlot);
  r.signalSlot = -1;
  if (code == 0) code = flushFolderOf(r.path);
  return code;
}

void replacementAbandon(Replacement& r) {
  if (r.fd < 0) return;
  ::close(r.fd);
  r.fd = -1;
  ::unlink(r.temporary.c_str());
  temporaryRemove(r.signalSlot);
  r.signalSlot = -1;
}

FileLock::~FileLock() { fileUnlock(*this); }

int fileLock(const Settings& settings, const std::string& dosName, FileLock& lock) {
  fileUnlock(lock);
  std::string path = hostPath(settings, dosName);
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail();
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int code = fail();
      ::close(fd);
      return code;
    }
    // The holder before us may have renamed a new file over the one we
    // waited for: that one is the file to lock.
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
      lock.fd = fd;
      return 0;
    }
    ::close(fd);
  }
}

void fileUnlock(FileLock& lock) {
  if (lock.fd >= 0) ::close(lock.fd);
  lock.fd = -1;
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
  int fd = ::open(hostPath(settings, dosName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? kErrPathFileAccess : kErrFileNotFound;
  }
  ::fcntl(fd, F_SETFL, 0);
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
  // Opened without waiting, so that a FIFO does not hold the start; it is
  // refused below like any file that is not a regular one.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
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

int readOneRecord(RecordFile& file, long n, uint8_t* buffer) {
  ++file.reads;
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
  ++file.reads;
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
