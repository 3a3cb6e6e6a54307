#include "platform/files/new_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/files.h"

namespace klg {
namespace {

// The process id of "BASE.<pid>.klgtmp", else -1.
long temporaryProcess(const std::string& entry, const std::string& base) {
  const std::string suffix = kTemporarySuffix;
  if (entry.size() <= base.size() + 1 + suffix.size()) return -1;
  if (entry.compare(0, base.size() + 1, base + ".") != 0) return -1;
  if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  std::string digits = entry.substr(base.size() + 1, entry.size() - base.size() - 1 - suffix.size());
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stol(digits);
}

bool processEnded(long pid) {
  return pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

}  // namespace

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

std::string ownTemporary(const std::string& folder, const std::string& base) {
  return folder + "/" + base + "." + std::to_string(::getpid()) + kTemporarySuffix;
}

void removeEndedTemporariesAt(int folder, const std::string& base) {
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listing < 0 ? nullptr : ::fdopendir(listing);
  if (!d) {
    if (listing >= 0) ::close(listing);
    return;
  }
  std::vector<std::string> ended;
  while (dirent* e = ::readdir(d)) {
    long pid = temporaryProcess(e->d_name, base);
    if (pid > 0 && processEnded(pid)) ended.push_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : ended) ::unlinkat(folder, name.c_str(), 0);
}

void removeEndedTemporaries(const std::string& folder, const std::string& base) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  removeEndedTemporariesAt(fd, base);
  ::close(fd);
}

}  // namespace klg
