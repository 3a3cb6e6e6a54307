#include "platform/files/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <climits>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/tempfiles.h"

namespace klg {

namespace {

int fail() { return errorCodeFromErrno(errno); }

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
    code = writeAllTo(to, buf, static_cast<size_t>(n));
    if (code != 0) break;
  }
  ::close(from);
  return code;
}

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

int writeHostFileReplacing(const std::string& path, const std::string& bytes) {
  Replacement r;
  int code = replacementBegin(path, false, r);
  if (code == 0) code = writeAllTo(r.fd, bytes);
  return code == 0 ? replacementCommit(r) : code;
}

int writeFileReplacing(const Settings& settings, const std::string& dosName,
                       const std::string& bytes) {
  return writeHostFileReplacing(hostPath(settings, dosName), bytes);
}

int writeLinesReplacing(const Settings& settings, const std::string& dosName,
                        const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  return writeFileReplacing(settings, dosName, bytes);
}

}  // namespace klg
