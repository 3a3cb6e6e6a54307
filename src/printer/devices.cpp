#include "printer/devices.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "printer/escp_render.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "printer/pdf_converter.h"
#include "printer/pdf_files.h"

namespace klg {
namespace {

// --- Whether a print command can start -----------------------------------

bool isShellBuiltin(const std::string& word) {
  static const char* const kBuiltins[] = {
      ":", ".", "[", "!", "{", "alias", "break", "case", "cd", "command", "continue", "echo",
      "eval", "exec", "exit", "export", "false", "for", "getopts", "hash", "if", "kill",
      "local", "printf", "pwd", "read", "readonly", "return", "set", "shift", "test", "times",
      "trap", "true", "type", "ulimit", "umask", "unset", "until", "wait", "while"};
  return std::find(std::begin(kBuiltins), std::end(kBuiltins), word) != std::end(kBuiltins);
}

bool isAssignment(const std::string& word) {
  size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (size_t i = 0; i < eq; ++i) {
    char c = word[i];
    bool ok = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (i > 0 && c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The program a command line starts, as far as it can be told without the
// shell: its first word after any NAME=value words. Empty when only the
// shell can tell (quotes, expansions, a leading redirection or group).
std::string firstProgram(const std::string& command) {
  size_t i = 0;
  for (;;) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    size_t end = command.find_first_of(" \t;|&<>()\n", i);
    std::string word = command.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (word.find_first_of("'\"\\$`*?[~{}") != std::string::npos) return "";
    if (!isAssignment(word)) return word;
    if (end == std::string::npos) return "";
    i = end;
  }
}

int executableCode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kErrFileNotFound;
  return ::access(path.c_str(), X_OK) == 0 ? 0 : kErrPermissionDenied;
}

// 0 when the command's program exists and may be run; a command that
// cannot start is a fault of opening the printer, not of a later write.
int commandStartCode(const std::string& command) {
  std::string program = firstProgram(command);
  if (program.empty() || isShellBuiltin(program)) return 0;
  if (program.find('/') != std::string::npos) return executableCode(program);
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  int code = kErrFileNotFound;
  size_t from = 0;
  for (;;) {
    size_t colon = path.find(':', from);
    std::string dir = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    int found = executableCode((dir.empty() ? "." : dir) + "/" + program);
    if (found == 0) return 0;
    if (found == kErrPermissionDenied) code = found;
    if (colon == std::string::npos) return code;
    from = colon + 1;
  }
}

// --- The last error line of a print command ------------------------------

uint8_t cp437Of(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7f) return static_cast<uint8_t>(cp);
  uint8_t high = unicodeToCp437High(cp);
  return high != 0 ? high : '?';
}

// UTF-8 text as CP437 screen bytes; control characters become blanks.
std::string screenText(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    int extra = b < 0x80 ? 0 : b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
    char32_t cp = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0fu : extra == 1 ? b & 0x1fu : b;
    size_t len = 1;
    for (int k = 0; k < extra && i + len < utf8.size(); ++k, ++len)
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + len]) & 0x3fu);
    i += len;
    if (extra < 0) out += '?';
    else if (cp < 0x20 || cp == 0x7f) out += ' ';
    else out += static_cast<char>(cp437Of(cp));
  }
  return out;
}

constexpr size_t kFailureColumns = 79;

std::string lastErrorLine(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size <= 0) return "";
  off_t from = std::max<off_t>(0, size - 4096);
  std::string tail(static_cast<size_t>(size - from), '\0');
  ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
  if (n <= 0) return "";
  tail.resize(static_cast<size_t>(n));
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
    tail.pop_back();
  size_t nl = tail.find_last_of('\n');
  std::string line = screenText(nl == std::string::npos ? tail : tail.substr(nl + 1));
  return line.substr(0, kFailureColumns);
}

// --- Print jobs, one pair of routines per kind of target ----------------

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

// End of input, then the command's exit; a failure keeps its last error line.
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

// One job-begin and one job-end routine per kind of printer target.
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

// --- Jobs of a file destination -------------------------------------------

int fileJobBegin(OutputChannel& ch) {
  if (ch.fileWrite == FileWrite::Create) {
    if (ch.fd < 0) return openInPlace(ch, O_WRONLY | O_CREAT | O_TRUNC);
    markJobStart(ch, false);
    return 0;
  }
  struct stat st;
  if (::stat(ch.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrPathFileAccess;
  int code = replacementBegin(ch.path, ch.fileWrite == FileWrite::Append, ch.replacement);
  if (code == 0) ch.fd = ch.replacement.fd;
  return code;
}

int fileJobEnd(OutputChannel& ch) {
  int code = channelFlush(ch);
  if (code != 0 || ch.fileWrite == FileWrite::Create) return code;
  ch.fd = -1;
  code = replacementCommit(ch.replacement);
  // A later job adds to what is now in place.
  ch.fileWrite = FileWrite::Append;
  return code;
}

int jobBegin(OutputChannel& ch) {
  int code = ch.kind == OutputChannel::Kind::Printer ? printJobBegin(ch) : fileJobBegin(ch);
  ch.jobOpen = code == 0;
  return code;
}

// --- Writing --------------------------------------------------------------

int writeScreen(OutputChannel& ch, std::string_view bytes) {
  Screen& s = ch.console->screen;
  for (char c : bytes) {
    if (c == '\n') {
      if (!ch.lastWasCr) screenNewLine(s);
      ch.lastWasCr = false;
      continue;
    }
    ch.lastWasCr = false;
    if (c == '\r') {
      screenNewLine(s);
      ch.lastWasCr = true;
    } else if (c == '\a') {
      ch.console->beep();
    } else {
      screenPutChar(s, static_cast<uint8_t>(c));
    }
  }
  return 0;
}

constexpr size_t kFlushSize = 64 * 1024;

int writePrinter(OutputChannel& ch, std::string_view bytes) {
  if (!ch.jobOpen && jobBegin(ch) != 0) return kErrDeviceFault;
  std::string& out = ch.pending;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      ch.column = 0;
    } else if (ch.column >= kPrinterWidth) {
      out += "\r\n";
      ch.column = 0;
    }
    if (c != '\r' && c != '\n') ++ch.column;
    out += c;
  }
  return out.size() >= kFlushSize ? channelFlush(ch) : 0;
}

}  // namespace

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

int channelOpen(OutputChannel& ch, const Settings& settings, Console& console,
                const std::string& destination, FileWrite fileWrite) {
  channelClose(ch);
  ch.name = destination;
  ch.console = &console;
  ch.column = 0;
  ch.lastWasCr = false;
  ch.failureText.clear();
  ch.regularFile = false;
  ch.jobStart = 0;
  ch.jobCreated = false;
  if (destination == "SCRN:") {
    ch.kind = OutputChannel::Kind::Screen;
    return 0;
  }
  bool printer = destination == "LPT1:" || destination == "LPT2:";
  if (printer) {
    ch.target = printerTarget(settings, destination);
    ch.path = ch.target.kind == PrinterTarget::Kind::Device ? ch.target.where : "";
  } else {
    ch.fileWrite = fileWrite;
    ch.path = hostPath(settings, destination);
  }
  ch.kind = printer ? OutputChannel::Kind::Printer : OutputChannel::Kind::File;
  int code = jobBegin(ch);
  if (code != 0) ch.kind = OutputChannel::Kind::Closed;
  return code;
}

int channelWrite(OutputChannel& ch, std::string_view bytes) {
  switch (ch.kind) {
    case OutputChannel::Kind::Closed: return kErrBadFileName;
    case OutputChannel::Kind::Screen: return writeScreen(ch, bytes);
    case OutputChannel::Kind::Printer: return writePrinter(ch, bytes);
    case OutputChannel::Kind::File:
      if (!ch.jobOpen) {
        int code = jobBegin(ch);
        if (code != 0) return code;
      }
      ch.pending.append(bytes);
      return ch.pending.size() >= kFlushSize ? channelFlush(ch) : 0;
  }
  return 0;
}

int channelFlush(OutputChannel& ch) {
  if (ch.pending.empty() || ch.fd < 0) return 0;
  int code = writeAllTo(ch.fd, ch.pending);
  ch.pending.clear();
  // A capture file on a full disk says so; any other printer failure is
  // the printer's.
  bool diskFull = code == kErrDiskFull && ch.regularFile;
  if (code != 0 && ch.kind == OutputChannel::Kind::Printer && !diskFull) return kErrDeviceFault;
  return code;
}

int channelEndJob(OutputChannel& ch) {
  if (!ch.jobOpen) return 0;
  int code = 0;
  switch (ch.kind) {
    case OutputChannel::Kind::Printer: code = printJobEnd(ch); break;
    case OutputChannel::Kind::File: code = fileJobEnd(ch); break;
    default: break;
  }
  // A job whose end failed stays open, so that the drop takes it back out.
  if (code == 0) ch.jobOpen = false;
  return code;
}

void channelDrop(OutputChannel& ch) {
  ch.pending.clear();
  if (ch.commandPid > 0 || ch.commandErrors >= 0) commandFinish(ch, kErrDeviceFault);
  if (ch.replacement.fd >= 0) {
    replacementAbandon(ch.replacement);
    ch.fd = -1;
  } else if (ch.jobOpen) {
    undoJob(ch);
  }
  if (ch.fd >= 0) ::close(ch.fd);
  ch.fd = -1;
  ch.jobOpen = false;
  ch.kind = OutputChannel::Kind::Closed;
}

void channelAbandonReplacement(OutputChannel& ch) {
  if (ch.replacement.fd >= 0) channelDrop(ch);
}

int channelClose(OutputChannel& ch) {
  int code = channelEndJob(ch);
  if (code != 0) {
    channelDrop(ch);
    return code;
  }
  if (ch.fd >= 0 && ::close(ch.fd) != 0) code = errorCodeFromErrno(errno);
  ch.fd = -1;
  ch.kind = OutputChannel::Kind::Closed;
  ch.pending.clear();
  return code;
}

}  // namespace klg
