/*
 * Runs the separate klgpdf program to turn a printer stream into a PDF. convertToPdf puts the
 * stream in one memory file, starts the converter with that as standard input and a second one as
 * standard output, waits for it, and reads the result back. Every failure on that way comes out as
 * the one device fault with an empty PDF.
 */
#include "printer/pdf_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <initializer_list>

#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {
namespace {

std::string converterPath() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "klgpdf";
  std::string path(self, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/klgpdf";
}

int readAllFrom(int fd, std::string& bytes) {
  bytes.clear();
  char buf[65536];
  off_t at = 0;
  for (;;) {
    // Reads by explicit offset: the child shares this file's position and leaves it at the end of
    // what it wrote, where a plain read would find nothing.
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorCodeFromErrno(errno);
    }
    if (n == 0) return 0;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// The converter reads the stream from one memory file and writes the PDF
// to another: no pipe that both sides could fill.
int runConverter(const std::string& path, const std::string& paper, int in, int out) {
  pid_t pid = ::fork();
  if (pid < 0) return kErrDeviceFault;
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    // Ignored signals stay ignored across exec, so the converter gets the defaults back.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    ::execl(path.c_str(), "klgpdf", "--paper", paper.c_str(), "-", "-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kErrDeviceFault;
  }
  // A converter that could not be started exits with 127, and one killed by a signal has not
  // exited normally; both count as faults.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : kErrDeviceFault;
}

}  // namespace

int pdfConverterReady(std::string* reason) {
  std::string path = converterPath();
  struct stat st;
  int code = 0;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) code = kErrFileNotFound;
  else if (::access(path.c_str(), X_OK) != 0) code = kErrPermissionDenied;
  if (reason != nullptr && code == kErrFileNotFound) *reason = "klgpdf: not found beside klgspcft";
  if (reason != nullptr && code == kErrPermissionDenied) *reason = path + ": Permission denied";
  return code;
}

int convertToPdf(const std::string& stream, const std::string& paper, std::string& pdf) {
  pdf.clear();
  int in = ::memfd_create("printer-stream", MFD_CLOEXEC);
  int out = ::memfd_create("printed-pdf", MFD_CLOEXEC);
  int code = in < 0 || out < 0 ? kErrDeviceFault : writeAllTo(in, stream);
  // Writing left the position at the end, and the child inherits it; without the rewind it would
  // read an empty stream.
  if (code == 0 && ::lseek(in, 0, SEEK_SET) != 0) code = kErrDeviceFault;
  if (code == 0) code = runConverter(converterPath(), paper, in, out);
  if (code == 0 && readAllFrom(out, pdf) != 0) code = kErrDeviceFault;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  if (code != 0) pdf.clear();
  return code == 0 ? 0 : kErrDeviceFault;
}

}  // namespace klg
