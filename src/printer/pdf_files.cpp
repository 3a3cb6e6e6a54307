#include "printer/pdf_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/tempfiles.h"

namespace klg {
namespace {

// A full disk (or the file-size limit) is said as such; anything else is
// the printer's fault.
int writeFault(int err) {
  return errorCodeFromErrno(err) == kErrDiskFull ? kErrDiskFull : kErrDeviceFault;
}

int writeWhole(int fd, const std::string& bytes) {
  int code = writeAllTo(fd, bytes);
  return code == 0 || code == kErrDiskFull ? code : kErrDeviceFault;
}

// Moves the file to the name unless that name is taken; EEXIST when it is.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int preparePdfFolder(const std::string& folder, std::string* reason) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  int err = 0;
  if (ec) err = ec.value();
  else if (!std::filesystem::is_directory(folder, ec)) err = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0) err = errno;
  if (err == 0) return 0;
  if (reason != nullptr) *reason = folder + ": " + std::strerror(err);
  return kErrDeviceFault;
}

std::string pdfJobName(const std::string& device, const std::string& clockDate) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[48], time[48];
  std::snprintf(date, sizeof date, "%04d%02d%02d", (local.tm_year + 1900) % 10000,
                local.tm_mon + 1, local.tm_mday);
  std::snprintf(time, sizeof time, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
  std::string day = date;
  // The module's own date (MM-DD-YYYY) was checked when it started.
  if (!clockDate.empty())
    day = clockDate.substr(6, 4) + clockDate.substr(0, 2) + clockDate.substr(3, 2);
  return device + "-" + day + "-" + time;
}

int savePdfInFolder(const std::string& folder, const std::string& name, const std::string& pdf,
                    std::string* savedPath) {
  return saveJobInFolder(folder, name, ".pdf", pdf, savedPath);
}

int saveJobInFolder(const std::string& folder, const std::string& name, const std::string& ext,
                    const std::string& bytes, std::string* savedPath) {
  std::string temp = folder + "/." + name + ext + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return writeFault(errno);
  int slot = temporaryAdd(temp.c_str());  // a signal that ends the module takes it away
  int code = ::fchmod(fd, newFileMode()) == 0 ? 0 : writeFault(errno);
  if (code == 0) code = writeWhole(fd, bytes);
  if (code == 0 && ::fsync(fd) != 0) code = writeFault(errno);
  if (::close(fd) != 0 && code == 0) code = writeFault(errno);
  for (int n = 1; code == 0; ++n) {
    std::string path = folder + "/" + name + (n > 1 ? "-" + std::to_string(n) : "") + ext;
    int err = renameNoReplace(temp, path);
    if (err == 0) {
      temporaryRemove(slot);
      if (savedPath != nullptr) *savedPath = path;
      // A rename is on the disk only once its folder is.
      code = flushFolderOf(path);
      return code == 0 || code == kErrDiskFull ? code : kErrDeviceFault;
    }
    if (err != EEXIST) code = kErrDeviceFault;
  }
  ::unlink(temp.c_str());
  temporaryRemove(slot);
  return code;
}

}  // namespace klg
