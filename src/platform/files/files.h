// The file system as the module sees it: DOS names on the host, line files,
// locks; files replaced through a temporary (replacement.h) and fixed-length
// record files (records.h). Every operation returns 0 or an error code
// of platform/errors.h.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/files/records.h"
#include "platform/files/replacement.h"
#include "platform/files/tempfiles.h"

namespace klg {

// "C:\KLG\SMITH.PED" -> host path. A drive with a KLG_DRIVE_x mapping goes to
// that folder; other drives and names without a drive go under the working
// directory. Each component matches an existing name case-blind; a name
// that does not exist is used as written. ".." goes up a folder and stops
// at the drive's root, as on the drives of the old system, so that no
// name leaves the folder its drive maps to.
std::string hostPath(const Settings& settings, const std::string& dosName);

// The host path with every component as written, no folder listed: the
// name hostPath gives wherever an entry exists there.
std::string literalHostPath(const Settings& settings, const std::string& dosName);
// open(2) of the file hostPath names, with the flags and mode 0644: the
// descriptor, or -1 with errno set. `path` is the host path opened.
int openHostFile(const Settings& settings, const std::string& dosName, int flags, std::string& path);

// The names in a folder one by one, in the order readdir gives them,
// read into a buffer of its own instead of one taken from the heap.
struct FolderEntries {
  explicit FolderEntries(const std::string& dir);
  FolderEntries(const FolderEntries&) = delete;
  FolderEntries& operator=(const FolderEntries&) = delete;
  ~FolderEntries();
  bool opened() const { return fd >= 0; }
  // The next name; nullptr at the end, or where the folder cannot be read on.
  const char* next();

  int fd = -1;
  long size = 0, at = 0;
  // A page: an installation's folder in one read or two.
  alignas(8) char buffer[4096];
};

bool fileExists(const Settings& settings, const std::string& dosName);
// Whether two host paths name one file (the same device and inode; equal
// names when neither exists yet).
bool sameHostFile(const std::string& a, const std::string& b);
int deleteFile(const Settings& settings, const std::string& dosName);

// Reads the first `count` lines (CR LF, LF or CR ends; Ctrl+Z ends the file).
// A file with fewer lines gives kErrReadPastEnd.
int readLines(const Settings& settings, const std::string& dosName, int count,
              std::vector<std::string>& lines);
// The whole file.
int readFileWhole(const Settings& settings, const std::string& dosName, std::string& bytes);

// An exclusive advisory lock (flock) of an existing file, for a change
// that reads the file and writes it back: a second instance waits until
// the first has put its new file in place, and then locks that one.
// While another process holds the lock, keepWaiting (when given) is asked
// every few milliseconds whether to wait on; false gives the lock up with
// kLockGivenUp. Without it the wait lasts until the lock comes.
struct FileLock {
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  int fd = -1;
};
inline constexpr int kLockGivenUp = -1;  // no error: the caller chose to stop waiting
int fileLock(const Settings& settings, const std::string& dosName, FileLock& lock,
             const std::function<bool()>& keepWaiting = {});
void fileUnlock(FileLock& lock);
// The same wait for the lock of a file already open: 0, kLockGivenUp, or
// an error code (one of a file system without locks, too).
int lockOpenFile(int fd, const std::function<bool()>& keepWaiting);

// Writes all the bytes to an open file; 0 or an error code.
int writeAllTo(int fd, const std::string& bytes);
int writeAllTo(int fd, const char* data, size_t size);

}  // namespace klg
