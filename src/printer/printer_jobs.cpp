#include "printer/printer_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/tempfiles.h"
#include "printer/escp_render.h"
#include "printer/pdf_converter.h"
#include "printer/pdf_files.h"
#include "printer/print_command.h"

extern char** environ;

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
  // A numbered file's first job is all in its temporary.
  if (ch.jobCreated) {
    if (!ch.numberedTemporary.empty()) ::unlink(ch.numberedTemporary.c_str());
    ch.numberedTemporary.clear();
    return;
  }
  // A file that cannot be cut back is beyond what the module can mend.
  [[maybe_unused]] int cut = ::ftruncate(ch.fd, ch.jobStart);
}

namespace {

void setReason(OutputChannel& ch, const std::string& utf8) { ch.failureText = messageLine(utf8); }

// --- Waiting on a print command together with the keyboard -----------------

// A look at the keyboard this often while a print command keeps the module
// waiting: Esc gives the command up.
constexpr int kLookMs = 20;

enum class Waited { Ready, NotYet, GivenUp };

// One wait of up to kLookMs for fd (or for nothing, fd < 0), then, when fd
// is still not ready, the keys typed meanwhile: other keys than Esc go.
// The keys typed meanwhile: false once an Esc is among them.
bool noEscTyped(OutputChannel& ch) {
  if (ch.console == nullptr) return true;
  while (auto key = ch.console->poll()) {
    if (!key->extended() && key->ch == 27) return false;
  }
  return true;
}

Waited waitOnce(OutputChannel& ch, int fd, short events) {
  pollfd p{fd, events, 0};
  int n = ::poll(&p, fd >= 0 ? 1 : 0, kLookMs);
  if (n > 0) return Waited::Ready;
  return noEscTyped(ch) ? Waited::NotYet : Waited::GivenUp;
}

constexpr const char* kNotResponding = "print command not responding";

// --- A device or capture file ----------------------------------------------

int deviceOpen(OutputChannel& ch) {
  struct stat st;
  bool created = ::stat(ch.path.c_str(), &st) != 0;
  int fd = ::open(ch.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    int err = errno;
    setReason(ch, ch.path + ": " + std::strerror(err));
    return errorCodeFromErrno(err);
  }
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    setReason(ch, ch.path + ": " + std::strerror(EISDIR));
    return kErrPathFileAccess;
  }
  ch.fd = fd;
  ch.regularFile = S_ISREG(st.st_mode);
  ch.createdAtOpen = created;
  return 0;
}

// Another run printing to the same capture file holds its lock for the
// length of its job; this job waits for it (Esc gives up). A file that
// was removed meanwhile (a failed first job takes out the file it made) is
// opened again.
int lockCaptureFile(OutputChannel& ch) {
  for (;;) {
    int locked = lockOpenFile(ch.fd, [&] { return noEscTyped(ch); });
    if (locked == kLockGivenUp) {
      setReason(ch, "capture file in use by another print job");
      return kErrDeviceFault;
    }
    // A file system without locks: the job goes on unlocked.
    if (locked != 0) return 0;
    ch.locked = true;
    struct stat st;
    if (::fstat(ch.fd, &st) != 0 || st.st_nlink > 0) return 0;
    ::close(ch.fd);
    ch.fd = -1;
    ch.locked = false;
    if (int code = deviceOpen(ch); code != 0) return code;
  }
}

void unlockCaptureFile(OutputChannel& ch) {
  if (ch.locked && ch.fd >= 0) ::flock(ch.fd, LOCK_UN);
  ch.locked = false;
}

// A device or capture file is opened once and stays open across jobs.
int deviceJobBegin(OutputChannel& ch) {
  if (ch.fd < 0) {
    if (int code = deviceOpen(ch); code != 0) return code;
  }
  if (ch.regularFile) {
    if (int code = lockCaptureFile(ch); code != 0) return code;
  }
  // Only the first job can have made the file.
  markJobStart(ch, ch.createdAtOpen);
  ch.createdAtOpen = false;
  ch.ownFrom = ch.ownTo = ch.jobStart;
  return 0;
}

// Appends to a capture file, noting where each piece landed: another
// program may append between two pieces.
int appendTracked(OutputChannel& ch, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(ch.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorCodeFromErrno(errno);
    if (n == 0) return kErrDeviceFault;
    off_t after = ::lseek(ch.fd, 0, SEEK_CUR);
    long from = static_cast<long>(after) - n;
    if (from != ch.ownTo) ch.ownFrom = from;
    ch.ownTo = static_cast<long>(after);
    done += static_cast<size_t>(n);
  }
  return 0;
}

// A job on the disk is a job that a power loss does not take away.
int deviceJobEnd(OutputChannel& ch) {
  int code = channelFlush(ch);
  if (code == 0 && ch.regularFile && ::fsync(ch.fd) != 0)
    code = errorCodeFromErrno(errno) == kErrDiskFull ? kErrDiskFull : kErrDeviceFault;
  if (code == 0) unlockCaptureFile(ch);
  return code;
}

// Only this run's own last bytes go: what another program appended after
// them stays, and so do they then, since cutting would take both.
void deviceJobUndo(OutputChannel& ch) {
  if (ch.fd < 0 || !ch.regularFile) return;
  struct stat st;
  bool ownAtEnd = ::fstat(ch.fd, &st) == 0 && static_cast<long>(st.st_size) == ch.ownTo;
  if (ownAtEnd && ch.jobCreated && ch.ownFrom == 0) {
    ::unlink(ch.path.c_str());
  } else if (ownAtEnd && ch.ownTo > ch.ownFrom) {
    // A file that cannot be cut back is beyond what the module can mend.
    [[maybe_unused]] int cut = ::ftruncate(ch.fd, ch.ownFrom);
  }
  ch.ownFrom = ch.ownTo = 0;
}

// --- A print command --------------------------------------------------------

// The environment of a print command: the module's own, with the job's name.
std::vector<std::string> commandEnvironment(const OutputChannel& ch) {
  std::vector<std::string> env;
  const std::string title = "KLG_JOB_TITLE=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, title.c_str(), title.size()) != 0) env.emplace_back(*e);
  env.push_back(title + cp437ToUtf8(ch.jobTitle));
  return env;
}

// A print command runs once per job, in a process group of its own so that
// the whole of it can be ended: its error output goes to a buffer of ours,
// never to the terminal, so that a failure can say why; its input is never
// allowed to block the module.
int commandJobBegin(OutputChannel& ch) {
  std::string reason;
  int code = commandStartCode(ch.target.where, &reason);
  if (code != 0) {
    ch.failureText = reason;
    return code;
  }
  std::vector<std::string> env = commandEnvironment(ch);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int errors = ::memfd_create("print-errors", MFD_CLOEXEC);
  int copy = ::memfd_create("print-job", MFD_CLOEXEC);
  int fds[2] = {-1, -1};
  pid_t pid = -1;
  if (errors >= 0 && copy >= 0 && ::pipe2(fds, O_CLOEXEC) == 0) pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(fds[0], 0);
    ::dup2(errors, 2);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(ch.target.where.c_str()), nullptr};
    ::execve("/bin/sh", argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) {
    for (int fd : {fds[0], fds[1], errors, copy})
      if (fd >= 0) ::close(fd);
    return kErrDeviceFault;
  }
  // Also here: the group must exist before anything is sent to it.
  ::setpgid(pid, pid);
  commandGroupInUse(pid);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  ch.fd = fds[1];
  ch.commandPid = pid;
  ch.commandErrors = errors;
  ch.commandInput = fds[0];
  ch.jobCopy = copy;
  ch.commandHung = false;
  return 0;
}

int commandSend(OutputChannel& ch, std::string_view bytes) {
  if (ch.jobCopy >= 0 && writeAllTo(ch.jobCopy, std::string(bytes)) != 0) {
    ::close(ch.jobCopy);
    ch.jobCopy = -1;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(ch.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // The module holds the read end too: a command that has ended no
      // longer empties the pipe, and that is its failure.
      if (childEnded(ch.commandPid)) return kErrDeviceFault;
      if (waitOnce(ch, ch.fd, POLLOUT) == Waited::GivenUp) {
        ch.commandHung = true;
        return kErrDeviceFault;
      }
    } else if (n == 0 || errno != EINTR) {
      return kErrDeviceFault;
    }
  }
  return 0;
}

// Waits for the command's end, with the keyboard, leaving it to be waited
// for; false when the user gave it up.
bool awaitCommand(OutputChannel& ch) {
  // Without pidfd_open (before Linux 5.3) the looks alone pace the wait.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, ch.commandPid, 0));
  bool ended = false;
  while (!(ended = childEnded(ch.commandPid))) {
    if (waitOnce(ch, pidfd, POLLIN) == Waited::GivenUp) break;
  }
  if (pidfd >= 0) ::close(pidfd);
  return ended;
}

std::string readCopy(int fd) {
  std::string bytes;
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// "Not kept: FOLDER: why", the folder shortened from its left so that the
// system's reason stays on the line.
std::string notKeptLine(const std::string& folder, int err) {
  std::error_code ec;
  std::string where = std::filesystem::absolute(folder, ec).lexically_normal().string();
  if (ec || where.empty()) where = folder;
  if (where.size() > 1 && where.back() == '/') where.pop_back();
  const std::string lead = "Not kept: ", why = std::string(": ") + std::strerror(err != 0 ? err : EIO);
  // The system's texts are far shorter than the line.
  const size_t room = std::max<size_t>(kFailureColumns, lead.size() + why.size() + 8) - lead.size() - why.size();
  if (where.size() > room) where = "..." + where.substr(where.size() - (room - 3));
  return lead + where + why;
}

// A job the print command could not take is kept beside the numbered
// output files, under the name a PDF folder would give it.
void keepJob(OutputChannel& ch, const std::string& bytes) {
  if (bytes.empty() || ch.keepFolder.empty()) return;
  const char* ext = ch.target.kind == PrinterTarget::Kind::PdfCommand ? ".pdf" : ".prn";
  std::string saved;
  int err = 0;
  int code = saveJobInFolder(ch.keepFolder, pdfJobName(ch.target.device, ch.target.clockDate), ext,
                             bytes, &saved, &err);
  std::string line = code == 0 ? "Kept as " + saved.substr(saved.rfind('/') + 1)
                               : notKeptLine(ch.keepFolder, err);
  if (!ch.failureText.empty()) ch.failureText += '\n';
  ch.failureText += messageLine(line);
}

// What the command left unread in its input when it ended.
bool inputLeft(const OutputChannel& ch) {
  int left = 0;
  return ch.commandInput >= 0 && ::ioctl(ch.commandInput, FIONREAD, &left) == 0 && left > 0;
}

}  // namespace

int commandFinish(OutputChannel& ch, int code) {
  if (ch.fd >= 0) ::close(ch.fd);
  ch.fd = -1;
  std::string ending;
  bool killed = false;
  if (ch.commandPid > 0) {
    int status = 0;
    if (code == 0 && !awaitCommand(ch)) {
      ch.commandHung = true;
      code = kErrDeviceFault;
    }
    // The job failed: nothing of it may still reach the printer.
    if (code != 0) endCommandGroup(ch.commandPid);
    // Before the leader is waited for: its group's id is then free.
    commandGroupInUse(0);
    while (::waitpid(ch.commandPid, &status, 0) < 0 && errno == EINTR) {
    }
    ending = commandEnding(ch.target.where, status, inputLeft(ch));
    if (!ending.empty()) code = kErrDeviceFault;
    killed = endingSignal(status) != 0;
    ch.commandPid = -1;
  }
  if (ch.commandInput >= 0) ::close(ch.commandInput);
  ch.commandInput = -1;
  if (ch.commandHung) ch.failureText = kNotResponding;
  if (ch.commandErrors >= 0) {
    // Its own last word says most, unless a signal ended it (the shell's
    // "Killed" names no program); without one, how it ended.
    if (code != 0 && !ch.commandHung) {
      ch.failureText = killed ? "" : lastErrorLine(ch.commandErrors);
      if (ch.failureText.empty()) ch.failureText = ending;
    }
    ::close(ch.commandErrors);
    ch.commandErrors = -1;
  }
  if (ch.jobCopy >= 0) {
    if (code != 0) keepJob(ch, readCopy(ch.jobCopy));
    ::close(ch.jobCopy);
    ch.jobCopy = -1;
  }
  ch.commandHung = false;
  return code;
}

namespace {

int commandJobEnd(OutputChannel& ch) {
  ch.pending += ch.jobEndCodes;
  return commandFinish(ch, channelFlush(ch));
}

// A PDF printer collects the job's bytes and prints them when the job ends:
// only then is it known what the pages are.
int pdfJobBegin(OutputChannel&) { return 0; }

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
  if (code != 0) {
    keepJob(ch, pdf);
    return kErrDeviceFault;
  }
  return commandFinish(ch, commandSend(ch, pdf));
}

}  // namespace

// A printer that cannot work is refused at the opening, before its product
// runs: a capture file that cannot be opened, a command whose program is
// not there, a PDF printer without its converter or folder.
int printerOpen(OutputChannel& ch) {
  ch.failureText.clear();
  std::string reason;
  int code = 0;
  switch (ch.target.kind) {
    case PrinterTarget::Kind::Device: return deviceOpen(ch);
    case PrinterTarget::Kind::Command: code = commandStartCode(ch.target.where, &reason); break;
    case PrinterTarget::Kind::PdfFolder:
    case PrinterTarget::Kind::PdfCommand:
      code = pdfConverterReady(&reason);
      if (code != 0) break;
      if (ch.target.kind == PrinterTarget::Kind::PdfFolder)
        code = preparePdfFolder(ch.target.where, &reason);
      else
        code = commandStartCode(ch.target.where, &reason);
      break;
  }
  if (code != 0) setReason(ch, reason);
  return code;
}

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

int printerSend(OutputChannel& ch, std::string_view bytes) {
  if (ch.commandPid > 0) return commandSend(ch, bytes);
  if (ch.regularFile && ch.target.kind == PrinterTarget::Kind::Device) return appendTracked(ch, bytes);
  return writeAllTo(ch.fd, std::string(bytes));
}

void printerDrop(OutputChannel& ch) {
  if (ch.commandPid > 0 || ch.commandErrors >= 0) {
    // What was not yet handed over belongs to the job that is kept.
    if (ch.jobCopy >= 0 && !ch.pending.empty()) {
      [[maybe_unused]] int copied = writeAllTo(ch.jobCopy, ch.pending);
    }
    commandFinish(ch, kErrDeviceFault);
  }
  if (ch.target.kind == PrinterTarget::Kind::Device && ch.jobOpen) deviceJobUndo(ch);
  unlockCaptureFile(ch);
  ch.jobOpen = false;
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
