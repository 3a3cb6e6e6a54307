#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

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

// The existing entry of `dir` whose name matches case-blind, else the name.
// `missing`: a path just found not to be there, not looked at again.
std::string matchEntry(const std::string& dir, const std::string& name, const std::string* missing) {
  std::string exact = dir + "/" + name;
  struct stat st;
  if ((!missing || exact != *missing) && ::lstat(exact.c_str(), &st) == 0) return name;
  FolderEntries folder(dir);
  while (const char* entry = folder.next())
    if (::strcasecmp(entry, name.c_str()) == 0) return entry;
  return name;
}

int fail() { return errorCodeFromErrno(errno); }

// The bytes that end a line's text: CR, LF and the end mark Ctrl+Z.
constexpr std::array<bool, 256> kLineStop = [] {
  std::array<bool, 256> stop{};
  stop['\r'] = stop['\n'] = stop['\x1a'] = true;
  return stop;
}();

// The length of the text at `p` before the first of those bytes, or `n`.
size_t lineTextLength(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), end = _mm_set1_epi8('\x1a');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, end));
    if (int mask = _mm_movemask_epi8(stop); mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < n && !kLineStop[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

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

// The host path of a DOS name, each component as written (`caseBlind`
// false) or matched to an existing entry case-blind.
std::string composeHostPath(const Settings& settings, const std::string& dosName, bool caseBlind,
                            const std::string* missing = nullptr) {
  std::string_view rest = dosName;
  std::string path = settings.workDir;
  // A drive is a letter of A to Z in either case (ASCII, as in the C locale
  // the module runs in), looked at without the C library's tables.
  const char letter = rest.size() >= 2 && rest[1] == ':' ? rest[0] : '\0';
  if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
    int drive = (letter & ~0x20) - 'A';
    if (!settings.drives[drive].empty()) path = settings.drives[drive];
    rest.remove_prefix(2);
  }
  // The drive's root is where the path starts; ".." never climbs above it.
  // No component added holds a "/", so the last one starts at the last.
  int depth = 0;
  for (size_t at = 0; at < rest.size();) {
    size_t end = rest.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth > 0) {
        path.resize(path.rfind('/'));
        --depth;
      }
      continue;
    }
    ++depth;
    if (caseBlind) {
      std::string name = matchEntry(path, std::string(part), missing);
      path += '/';
      path += name;
    } else {
      path += '/';
      path += part;
    }
  }
  return path;
}

}  // namespace

FolderEntries::FolderEntries(const std::string& dir) {
  fd = ::open(dir.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
}

FolderEntries::~FolderEntries() {
  if (fd >= 0) ::close(fd);
}

const char* FolderEntries::next() {
  if (fd < 0) return nullptr;
  for (;;) {
    if (at >= size) {
      size = ::getdents64(fd, buffer, sizeof buffer);
      at = 0;
      if (size <= 0) return nullptr;
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
    at += entry->d_reclen;
    // An entry without an inode is a removed one, which readdir passes over.
    if (entry->d_ino != 0) return entry->d_name;
  }
}

std::string hostPath(const Settings& settings, const std::string& dosName) {
  return composeHostPath(settings, dosName, true);
}

// Where the path as written reaches an existing entry, every component of
// it exists as written, which is what the case-blind match keeps first: the
// two name the same file, and the folders need not be listed.
std::string literalHostPath(const Settings& settings, const std::string& dosName) {
  return composeHostPath(settings, dosName, false);
}

int openHostFile(const Settings& settings, const std::string& dosName, int flags, std::string& path) {
  path = literalHostPath(settings, dosName);
  // Without O_CREAT: a missing name may still match another entry case-blind.
  int fd = ::open(path.c_str(), flags & ~O_CREAT, 0644);
  if (fd >= 0) return fd;
  path = hostPath(settings, dosName);
  return ::open(path.c_str(), flags, 0644);
}

bool fileExists(const Settings& settings, const std::string& dosName) {
  if (dosName.empty()) return false;
  std::string literal = literalHostPath(settings, dosName);
  struct stat st;
  if (::lstat(literal.c_str(), &st) == 0) {
    // The name as written, which hostPath keeps; only a link needs its target.
    if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode);
    return ::stat(literal.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  std::string path = composeHostPath(settings, dosName, true, &literal);
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  std::string path;
  // Not blocking on a FIFO: the check below refuses one.
  int fd = openHostFile(settings, dosName, O_RDONLY | O_NONBLOCK | O_CLOEXEC, path);
  if (fd < 0) return fail();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int code = S_ISDIR(st.st_mode) ? kErrPathFileAccess : kErrFileNotFound;
    ::close(fd);
    return code;
  }
  std::string line;
  bool inLine = false, lastCr = false, ended = false;
  lines.reserve(static_cast<size_t>(std::clamp(count, 0, 256)));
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
      ssize_t end = i + static_cast<ssize_t>(lineTextLength(buf + i, static_cast<size_t>(n - i)));
      std::string_view text(buf + i, static_cast<size_t>(end - i));
      if (end == n || buf[end] == '\x1a') {
        line.append(text);
        inLine = inLine || !text.empty();
        ended = end < n;
        break;
      }
      // A line whole in the buffer is made once, where it lies.
      if (line.empty()) {
        lines.emplace_back(text);
      } else {
        line.append(text);
        lines.push_back(std::move(line));
        line.clear();
      }
      inLine = false;
      lastCr = (buf[end] == '\r');
      i = end + 1;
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
  std::string path;
  int fd = openHostFile(settings, dosName, O_RDONLY | O_NONBLOCK | O_CLOEXEC, path);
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
