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
#include "platform/files/new_names.h"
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
                    const std::string& bytes, std::string* savedPath, int* why) {
  int ignored = 0;
  int& err = why != nullptr ? *why : ignored;
  err = 0;
  // The code of a failed step, its errno kept for the reason.
  auto failed = [&err](int e) {
    err = e;
    return writeFault(e);
  };
  std::string temp = folder + "/." + name + ext + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return failed(errno);
  int slot = temporaryAdd(temp.c_str());  // a signal that ends the module takes it away
  int code = ::fchmod(fd, newFileMode()) == 0 ? 0 : failed(errno);
  if (code == 0 && (code = writeWhole(fd, bytes)) != 0) err = errno;
  if (code == 0 && ::fsync(fd) != 0) code = failed(errno);
  if (::close(fd) != 0 && code == 0) code = failed(errno);
  for (int n = 1; code == 0; ++n) {
    std::string path = folder + "/" + name + (n > 1 ? "-" + std::to_string(n) : "") + ext;
    int moved = renameNoReplace(temp, path);
    if (moved == 0) {
      temporaryRemove(slot);
      if (savedPath != nullptr) *savedPath = path;
      // A rename is on the disk only once its folder is.
      code = flushFolderOf(path);
      if (code != 0) err = errno;
      return code == 0 || code == kErrDiskFull ? code : kErrDeviceFault;
    }
    if (moved != EEXIST) code = failed(moved);
  }
  ::unlink(temp.c_str());
  temporaryRemove(slot);
  return code;
}

}  // namespace klg
