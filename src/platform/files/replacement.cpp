#include "platform/files/replacement.h"

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <climits>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/new_names.h"
#include "platform/files/tempfiles.h"

namespace klg {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

int fail() { return errorCodeFromErrno(errno); }

// The old bytes of a file that is appended to, first in its replacement.
int copyInto(const std::string& path, int to) {
  int from = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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

std::string baseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name finally stands for: a symlink's target, link by link
// (a link to a link, a relative link from the link's own folder), with the
// owner of each link on the way. A name that is not a link, or does not
// exist, stands for itself.
int finalTarget(const std::string& path, std::string& target, std::vector<uid_t>& linkOwners) {
  target = path;
  linkOwners.clear();
  for (int hop = 0; hop < 40; ++hop) {
    // The link's owner and its text are read from one open link, so that
    // the text is that of the link whose owner was seen.
    int link = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return 0;
    struct stat st;
    char buf[PATH_MAX];
    ssize_t n = -1;
    bool isLink = ::fstat(link, &st) == 0 && S_ISLNK(st.st_mode);
    if (isLink) n = ::readlinkat(link, "", buf, sizeof buf);
    int err = errno;
    ::close(link);
    if (!isLink) return 0;
    if (n < 0) return errorCodeFromErrno(err);
    if (n == 0 || n == static_cast<ssize_t>(sizeof buf)) return kErrBadFileName;
    linkOwners.push_back(st.st_uid);
    std::string text(buf, static_cast<size_t>(n));
    target = text[0] == '/' ? text : folderOf(target) + "/" + text;
  }
  return errorCodeFromErrno(ELOOP);
}

// A link leads a write only to a regular file or to a name not made yet,
// and only where each link on the way is the running user's or belongs to
// the owner of what it leads to (for a name not made yet, the owner of its
// folder): no link turns a write into one of a device or a FIFO, and no
// other user's link into one of a file of someone else's (root's above all).
// `target` is null for a name not made.
int mayFollow(const std::vector<uid_t>& linkOwners, const struct stat* target, int folder) {
  if (linkOwners.empty()) return 0;
  const int refused = errorCodeFromErrno(EACCES);
  struct stat dir;
  if (!target && ::fstat(folder, &dir) != 0) return fail();
  if (target && !S_ISREG(target->st_mode)) return refused;
  uid_t owner = target ? target->st_uid : dir.st_uid;
  for (uid_t linkOwner : linkOwners)
    if (linkOwner != ::geteuid() && linkOwner != owner) return refused;
  return 0;
}

// Temporaries of the file left by runs that were killed: those of ours and
// of processes that are gone, and the older "NAME.klgtmp" that named no
// process. Another instance's live temporary stays.
void removeStaleTemporaries(int folder, const std::string& base) {
  removeEndedTemporariesAt(folder, base);
  ::unlinkat(folder, (base + kTemporarySuffix).c_str(), 0);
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

// Some file systems cannot flush a folder; their names are as durable as
// they get.
int flushFolder(int dir) {
  if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) return fail();
  return 0;
}

}  // namespace

int flushFolderOf(const std::string& path) {
  int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail();
  int code = flushFolder(dir);
  ::close(dir);
  return code;
}

// The target's folder is opened once: the checks, the temporary and the
// rename all happen in that folder, whatever its path names meanwhile.
int replacementBegin(const std::string& path, bool keepOld, Replacement& r) {
  replacementAbandon(r);
  std::vector<uid_t> linkOwners;
  int code = finalTarget(path, r.path, linkOwners);
  if (code != 0) return code;
  const std::string base = baseOf(r.path);
  r.folder = ::open(folderOf(r.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (r.folder < 0) return fail();
  struct stat old;
  bool found = ::fstatat(r.folder, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found && errno != ENOENT) code = fail();
  if (code == 0) code = mayFollow(linkOwners, found ? &old : nullptr, r.folder);
  if (code != 0) {
    replacementAbandon(r);
    return code;
  }
  bool existed = found && S_ISREG(old.st_mode);
  removeStaleTemporaries(r.folder, base);
  const std::string temporary = base + "." + std::to_string(::getpid()) + kTemporarySuffix;
  r.temporary = folderOf(r.path) + "/" + temporary;
  r.signalSlot = temporaryAdd(r.temporary.c_str());
  // Nobody else may read the new bytes before they have the old file's
  // owner and mode; nothing that stands at the temporary's name is opened.
  r.fd = ::openat(r.folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  existed ? 0600 : 0644);
  if (r.fd < 0) {
    code = fail();
    replacementAbandon(r);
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
  const std::string temporary = baseOf(r.temporary);
  int code = ::fsync(r.fd) == 0 ? 0 : fail();
  if (::close(r.fd) != 0 && code == 0) code = fail();
  r.fd = -1;
  if (code == 0 && ::renameat(r.folder, temporary.c_str(), r.folder, baseOf(r.path).c_str()) != 0)
    code = fail();
  if (code != 0) ::unlinkat(r.folder, temporary.c_str(), 0);
  temporaryRemove(r.signalSlot);
  r.signalSlot = -1;
  if (code == 0) code = flushFolder(r.folder);
  ::close(r.folder);
  r.folder = -1;
  return code;
}

void replacementAbandon(Replacement& r) {
  if (r.fd >= 0) {
    ::close(r.fd);
    r.fd = -1;
    ::unlinkat(r.folder, baseOf(r.temporary).c_str(), 0);
  }
  temporaryRemove(r.signalSlot);
  r.signalSlot = -1;
  if (r.folder >= 0) ::close(r.folder);
  r.folder = -1;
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
