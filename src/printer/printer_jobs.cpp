#include "printer/printer_jobs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "printer/escp_render.h"
#include "printer/pdf_converter.h"
#include "printer/pdf_files.h"
#include "printer/print_command.h"

namespace klg {

// Remembers where a failed job cuts a regular file back to.
void markJobStart(OutputChannel& ch, bool created) {
  struct stat st;
  ch.regularFile = ::fstat(ch.fd, &st) == 0 && S_ISREG(st.st_mode);
  ch.jobStart = ch.regularFile ? static_cast<long>(st.st_size) : 0;
  ch.jobCreated = created;
}

// Takes a failed job back out of a regular file written in place.
void undoJob(OutputChannel& ch) {
  if (!ch.regularFile || ch.fd < 0) return;
  if (ch.jobCreated) {
    ::unlink(ch.path.c_str());
    return;
  }
  // A file that cannot be cut back is beyond what the module can mend.
  [[maybe_unused]] int cut = ::ftruncate(ch.fd, ch.jobStart);
}

int openInPlace(OutputChannel& ch, int flags) {
  struct stat st;
  bool created = ::stat(ch.path.c_str(), &st) != 0;
  int fd = ::open(ch.path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return errorCodeFromErrno(errno);
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrPathFileAccess;
  }
  ch.fd = fd;
  markJobStart(ch, created);
  return 0;
}

namespace {

// A device or capture file is opened once and stays open across jobs.
int deviceJobBegin(OutputChannel& ch) {
  if (ch.fd < 0) return openInPlace(ch, O_WRONLY | O_CREAT | O_APPEND);
  markJobStart(ch, false);
  return 0;
}

int deviceJobEnd(OutputChannel& ch) { return channelFlush(ch); }

// A print command runs once per job: its error output goes to a buffer of
// ours, never to the terminal, so that a failure can say why.
int commandJobBegin(OutputChannel& ch) {
  int code = commandStartCode(ch.target.where);
  if (code != 0) return code;
  int errors = ::memfd_create("print-errors", MFD_CLOEXEC);
  if (errors < 0) return kErrDeviceFault;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ::close(errors);
    return kErrDeviceFault;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(errors);
    return kErrDeviceFault;
  }
  if (pid == 0) {
    ::dup2(fds[0], 0);
    ::dup2(errors, 2);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", ch.target.where.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  ch.fd = fds[1];
  ch.commandPid = pid;
  ch.commandErrors = errors;
  return 0;
}

}  // namespace

int commandFinish(OutputChannel& ch, int code) {
  if (ch.fd >= 0) ::close(ch.fd);
  ch.fd = -1;
  if (ch.commandPid > 0) {
    int status = 0;
    while (::waitpid(ch.commandPid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) code = kErrDeviceFault;
    ch.commandPid = -1;
  }
  if (ch.commandErrors >= 0) {
    if (code != 0) ch.failureText = lastErrorLine(ch.commandErrors);
    ::close(ch.commandErrors);
    ch.commandErrors = -1;
  }
  return code;
}

namespace {

int commandJobEnd(OutputChannel& ch) { return commandFinish(ch, channelFlush(ch)); }

// A PDF printer collects the job's bytes and prints them when the job ends:
// only then is it known what the pages are. The folder or command is tested
// at the beginning, so that a printer that cannot work is refused at once.
int pdfJobBegin(OutputChannel& ch) {
  if (int code = pdfConverterReady(); code != 0) return code;
  if (ch.target.kind == PrinterTarget::Kind::PdfFolder) return preparePdfFolder(ch.target.where);
  return commandStartCode(ch.target.where);
}

// The whole job as a PDF; empty when it printed nothing and ejected nothing.
int pdfOfJob(OutputChannel& ch, std::string& pdf) {
  pdf.clear();
  std::string stream;
  stream.swap(ch.pending);
  std::vector<PrintedPage> pages = renderPrinterStream(stream);
  if (pages.empty()) return 0;
  return convertToPdf(stream, ch.target.paper, pdf);
}

int pdfJobEnd(OutputChannel& ch) {
  std::string pdf;
  int code = pdfOfJob(ch, pdf);
  if (code != 0 || pdf.empty()) return code;
  if (ch.target.kind == PrinterTarget::Kind::PdfFolder) {
    code = preparePdfFolder(ch.target.where);
    if (code != 0) return code;
    return savePdfInFolder(ch.target.where, pdfJobName(ch.target.device, ch.target.clockDate), pdf);
  }
  code = commandJobBegin(ch);
  if (code != 0) return kErrDeviceFault;
  code = writeAllTo(ch.fd, pdf) == 0 ? 0 : kErrDeviceFault;
  return commandFinish(ch, code);
}

}  // namespace

int printJobBegin(OutputChannel& ch) {
  switch (ch.target.kind) {
    case PrinterTarget::Kind::Device: return deviceJobBegin(ch);
    case PrinterTarget::Kind::Command: return commandJobBegin(ch);
    case PrinterTarget::Kind::PdfFolder:
    case PrinterTarget::Kind::PdfCommand: return pdfJobBegin(ch);
  }
  return 0;
}

int printJobEnd(OutputChannel& ch) {
  switch (ch.target.kind) {
    case PrinterTarget::Kind::Device: return deviceJobEnd(ch);
    case PrinterTarget::Kind::Command: return commandJobEnd(ch);
    case PrinterTarget::Kind::PdfFolder:
    case PrinterTarget::Kind::PdfCommand: return pdfJobEnd(ch);
  }
  return 0;
}

PrinterTarget printerTarget(const Settings& settings, const std::string& device) {
  const std::string& setting = device == "LPT2:" ? settings.lpt2 : settings.lpt1;
  PrinterTarget t;
  t.device = device.substr(0, 4);
  t.clockDate = settings.date;
  t.paper = settings.paper;
  const std::string pdf = "pdf:";
  if (setting.compare(0, pdf.size(), pdf) == 0) {
    std::string rest = setting.substr(pdf.size());
    if (!rest.empty() && rest[0] == '|') {
      t.kind = PrinterTarget::Kind::PdfCommand;
      t.where = rest.substr(1);
    } else {
      t.kind = PrinterTarget::Kind::PdfFolder;
      t.where = rest.empty() || rest[0] == '/' ? rest : settings.workDir + "/" + rest;
    }
  } else if (!setting.empty() && setting[0] == '|') {
    t.kind = PrinterTarget::Kind::Command;
    t.where = setting.substr(1);
  } else {
    t.kind = PrinterTarget::Kind::Device;
    t.where = setting.empty() ? settings.workDir + "/" + device.substr(0, 4) + ".PRN" : setting;
  }
  return t;
}

}  // namespace klg
