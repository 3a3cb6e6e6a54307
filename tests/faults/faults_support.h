// Running the module program as a user's shell does, under the faults a
// user's machine produces: a file-size limit set in the shell, a full disk.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace faulttest {

struct ProgramRun {
  int status = -1;     // exit status, or 128 + the signal that ended it
  std::vector<klgtest::Frame> frames;
};

// Runs the module in `dir` from /bin/sh with default signal handling; a
// non-empty `shellSetUp` (such as "ulimit -f 1") runs in that shell first.
// The screen log goes through a pipe, so no limit or full disk touches it.
ProgramRun runInShell(const std::string& dir, const std::string& keys,
                      const std::string& shellSetUp, const std::string& env = "");

// A small tmpfs mounted on a folder of its own, unmounted at the end. Only
// root can mount one: `reason` says why there is none.
struct SmallDisk {
  explicit SmallDisk(int kilobytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted = false;
  std::string reason;
  klgtest::TempDir mountPoint;
  const std::string& path() const { return mountPoint.path; }
  // Copies the installation's files and its empty folders onto the disk.
  void copyFrom(const std::string& dir) const;
  // Fills what is left with FILLER but `freePages` pages, so that the next
  // block written beyond them fails.
  void fill(int freePages = 0) const;
};

// Files whose names end in the temporary suffix of the module.
std::vector<std::string> temporaries(const std::string& dir);

namespace fs = std::filesystem;

inline ProgramRun runInShell(const std::string& dir, const std::string& keys,
                      const std::string& shellSetUp, const std::string& env) {
  klgtest::TempDir keysDir;  // beside the fault, not on it
  const std::string keysPath = keysDir.file("keys");
  klgtest::writeFile(keysPath, keys);
  std::string cmd = "cd '" + dir + "' && ";
  if (!shellSetUp.empty()) cmd += shellSetUp + " && ";
  cmd += "exec env KLG_DATE=" + std::string(klgtest::kTestDate) + " " + env + " '" +
         KLG_MODULE_PROGRAM + "' --keys '" + keysPath + "' --screen-log /dev/stdout 2>/dev/null";
  ProgramRun run;
  std::FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return run;
  std::string log;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) log.append(buf, n);
  int status = ::pclose(out);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.frames = klgtest::parseScreenLog(log);
  return run;
}

inline SmallDisk::SmallDisk(int kilobytes) {
  if (::geteuid() != 0) {
    reason = "not root: no tmpfs can be mounted for a full disk";
    return;
  }
  std::string options = "size=" + std::to_string(kilobytes) + "k";
  if (::mount("tmpfs", mountPoint.path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
    return;
  }
  mounted = true;
}

inline SmallDisk::~SmallDisk() {
  if (mounted) ::umount2(mountPoint.path.c_str(), MNT_DETACH);
}

inline void SmallDisk::copyFrom(const std::string& dir) const {
  for (const auto& [name, bytes] : klgtest::snapshot(dir)) klgtest::writeFile(path() + "/" + name, bytes);
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory()) fs::create_directory(path() + "/" + e.path().filename().string());
}

inline void SmallDisk::fill(int freePages) const {
  int fd = ::open((path() + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string block(4096, 'F');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (freePages > 0 && ::ftruncate(fd, std::max<off_t>(0, size - off_t{4096} * freePages)) != 0) {
  }
  ::close(fd);
}

inline std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.size() > 7 && name.substr(name.size() - 7) == ".klgtmp") found.push_back(name);
  }
  return found;
}

}  // namespace faulttest
