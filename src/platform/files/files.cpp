#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"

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
    for (ssize_t i = 0; i < n && static_cast<int>(lines.size()) < count;) {
      if (lastCr && buf[i] == '\n') {
        lastCr = false;
        ++i;
        continue;
      }
      lastCr = false;
      // The text up to the next line end or end mark goes to the line at once.
      ssize_t end = i;
      while (end < n && buf[end] != '\r' && buf[end] != '\n' && buf[end] != '\x1a') ++end;
      if (end > i) {
        line.append(buf + i, static_cast<size_t>(end - i));
        inLine = true;
      }
      if (end == n) break;
      char c = buf[end];
      i = end + 1;
      if (c == '\x1a') {
        ended = true;
        break;
      }
      lines.push_back(line);
      line.clear();
      inLine = false;
      lastCr = (c == '\r');
    }
  }
  ::close(fd);
  if (inLine && static_cast<int>(lines.size()) < count) lines.push_back(line);
  return static_cast<int>(lines.size()) < count ? kErrReadPastEnd : 0;
}

FileLock::~FileLock() { fileUnlock(*this); }

namespace {
// How often a wait for another process's lock looks at the keyboard.
constexpr int kLockLookMs = 20;
}  // namespace

int lockOpenFile(int fd, const std::function<bool()>& keepWaiting) {
  for (;;) {
    if (::flock(fd, keepWaiting ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail();
    ::poll(nullptr, 0, kLockLookMs);
    if (!keepWaiting()) return kLockGivenUp;
  }
}


int fileLock(const Settings& settings, const std::string& dosName, FileLock& lock,
             const std::function<bool()>& keepWaiting) {
  fileUnlock(lock);
  std::string path = hostPath(settings, dosName);
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail();
    if (int code = lockOpenFile(fd, keepWaiting); code != 0) {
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

}  // namespace klg
