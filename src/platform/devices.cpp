/*
 * Sends output bytes through one channel, whose kind, set by channelOpen, picks the path in
 * channelWrite. Screen bytes reach the console at once, while file and printer bytes gather in
 * pending until 64 KiB are there or the channel is flushed or closed. Opening closes the channel
 * first, so it serves one destination at a time. A write that returns 0 may only have collected
 * its bytes.
 */
#include "platform/devices.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"

namespace klg {
namespace {

int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorCodeFromErrno(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// The command reads standard input from a pipe whose write end becomes ch.fd, so flushing treats
// it like a file. That end is close-on-exec: a later child program holding it would withhold end
// of input from this command.
int openPrintCommand(OutputChannel& ch, const std::string& command) {
  int fds[2];
  if (::pipe(fds) != 0) return kErrDeviceFault;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return kErrDeviceFault;
  }
  if (pid == 0) {
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::close(fds[1]);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 1);
      ::close(devnull);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  ch.fd = fds[1];
  ch.pipePid = pid;
  return 0;
}

int openPrinter(OutputChannel& ch, const Settings& settings, const std::string& name) {
  const std::string& target = name == "LPT2:" ? settings.lpt2 : settings.lpt1;
  if (!target.empty() && target[0] == '|') return openPrintCommand(ch, target.substr(1));
  // With no target set, LPT1: becomes LPT1.PRN in the work directory; it is opened for appending,
  // so earlier jobs stay.
  std::string path = target.empty() ? settings.workDir + "/" + name.substr(0, 4) + ".PRN" : target;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return errorCodeFromErrno(errno);
  ch.fd = fd;
  return 0;
}

int writeScreen(OutputChannel& ch, std::string_view bytes) {
  Screen& s = ch.console->screen;
  for (char c : bytes) {
    if (c == '\n') {
      // The CR has already started the new line, so the LF of a pair is dropped. The flag lives in
      // the channel because a pair may be split between two writes.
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
  std::string& out = ch.pending;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      ch.column = 0;
    } else if (ch.column >= kPrinterWidth) {
      // The break waits for a character beyond the width: 132 characters and then CR LF give no
      // extra line, while a 133rd goes out after the break and leaves column at 1.
      out += "\r\n";
      ch.column = 0;
    }
    if (c != '\r' && c != '\n') ++ch.column;
    out += c;
  }
  return out.size() >= kFlushSize ? channelFlush(ch) : 0;
}

}  // namespace

int channelOpen(OutputChannel& ch, const Settings& settings, Console& console,
                const std::string& destination, bool append) {
  channelClose(ch);
  ch.name = destination;
  ch.console = &console;
  ch.column = 0;
  ch.lastWasCr = false;
  if (destination == "SCRN:") {
    ch.kind = OutputChannel::Kind::Screen;
    return 0;
  }
  if (destination == "LPT1:" || destination == "LPT2:") {
    int code = openPrinter(ch, settings, destination);
    if (code == 0) ch.kind = OutputChannel::Kind::Printer;
    return code;
  }
  std::string path = hostPath(settings, destination);
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) return errorCodeFromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrPathFileAccess;
  }
  ch.fd = fd;
  ch.kind = OutputChannel::Kind::File;
  return 0;
}

int channelWrite(OutputChannel& ch, std::string_view bytes) {
  switch (ch.kind) {
    case OutputChannel::Kind::Closed: return kErrBadFileName;
    case OutputChannel::Kind::Screen: return writeScreen(ch, bytes);
    case OutputChannel::Kind::Printer: return writePrinter(ch, bytes);
    case OutputChannel::Kind::File:
      ch.pending.append(bytes);
      return ch.pending.size() >= kFlushSize ? channelFlush(ch) : 0;
  }
  return 0;
}

int channelFlush(OutputChannel& ch) {
  if (ch.pending.empty() || ch.fd < 0) return 0;
  int code = writeAll(ch.fd, ch.pending.data(), ch.pending.size());
  // Cleared after a failure too, so that a later flush or close does not send the same bytes
  // again.
  ch.pending.clear();
  if (code != 0 && ch.kind == OutputChannel::Kind::Printer) return kErrDeviceFault;
  return code;
}

int channelClose(OutputChannel& ch) {
  int code = channelFlush(ch);
  if (ch.fd >= 0 && ::close(ch.fd) != 0 && code == 0) code = errorCodeFromErrno(errno);
  ch.fd = -1;
  // The pipe is closed by now, so the command sees end of input; waiting before that could hang on
  // one that reads to the end.
  if (ch.pipePid > 0) {
    int status = 0;
    while (::waitpid(ch.pipePid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) code = kErrDeviceFault;
    ch.pipePid = -1;
  }
  ch.kind = OutputChannel::Kind::Closed;
  ch.pending.clear();
  return code;
}

}  // namespace klg
