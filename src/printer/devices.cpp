#include "printer/devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/new_names.h"
#include "platform/files/writeback.h"
#include "printer/printer_jobs.h"

namespace klg {
namespace {

// --- Jobs of a file destination -------------------------------------------

// "PRINTSPC" of ".../PRINTSPC.3": what the numbered files' temporaries are
// named from.
std::string numberedStem(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  return base.substr(0, base.rfind('.'));
}

// A numbered file is written under a temporary of its own in its folder,
// so that no run cut short (kill -9 included) leaves part of a product
// under a numbered name; a signal that ends the module takes the temporary
// away, and what a killed run left goes here, at the next one. A name
// taken since it was found free (another instance, a link planted there)
// is kErrFileExists, and the caller takes the next number.
int createNewFile(OutputChannel& ch) {
  struct stat st;
  if (::lstat(ch.path.c_str(), &st) == 0) return kErrFileExists;
  std::string folder = folderOf(ch.path), stem = numberedStem(ch.path);
  removeEndedTemporaries(folder, stem);
  std::string temporary = ownTemporary(folder, stem);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errorCodeFromErrno(errno);
  ch.fd = fd;
  ch.numberedTemporary = temporary;
  markJobStart(ch, true);
  ch.unfinishedSlot = temporaryAdd(temporary.c_str());
  return 0;
}

// The finished file takes the name chosen for it, or, when another
// instance finished a file of that number meanwhile, the next free number:
// a rename that never replaces, so that no two products share a number.
int nameNumberedFile(OutputChannel& ch) {
  size_t dot = ch.name.rfind('.');
  std::string digits = dot == std::string::npos ? "" : ch.name.substr(dot + 1);
  bool numbered = !digits.empty() && digits.size() <= 3 &&
                  digits.find_first_not_of("0123456789") == std::string::npos;
  long n = numbered ? std::stol(digits) : 0;
  for (std::string name = ch.name;; name = ch.name.substr(0, dot + 1) + std::to_string(++n)) {
    std::string path = hostPath(ch.settings, name);
    struct stat st;
    int err = ::lstat(path.c_str(), &st) == 0 ? EEXIST : renameNoReplace(ch.numberedTemporary, path);
    if (err == EEXIST && numbered && n < kMaxOutputFiles) continue;
    if (err != 0) return errorCodeFromErrno(err);
    ch.name = name;
    ch.path = path;
    ch.numberedTemporary.clear();
    temporaryRemove(ch.unfinishedSlot);
    ch.unfinishedSlot = -1;
    return flushFolderOf(path);
  }
}

int fileJobBegin(OutputChannel& ch) {
  // A created file keeps its descriptor between jobs: a second job writes on in the same file and
  // only marks a new start to cut back to.
  if (ch.fileWrite == FileWrite::Create) {
    if (ch.fd < 0) return createNewFile(ch);
    markJobStart(ch, false);
    return 0;
  }
  struct stat st;
  if (::stat(ch.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrPathFileAccess;
  int code = replacementBegin(ch.path, ch.fileWrite == FileWrite::Append, ch.replacement);
  // A borrowed descriptor: the replacement owns it, so the paths that finish or abandon the
  // replacement reset ch.fd to -1 instead of closing it.
  if (code == 0) ch.fd = ch.replacement.fd;
  return code;
}

int fileJobEnd(OutputChannel& ch) {
  int code = channelFlush(ch);
  if (code == 0 && ch.fileWrite == FileWrite::Create) {
    // The product is on the disk before the module says it is done.
    if (::fsync(ch.fd) != 0) code = errorCodeFromErrno(errno);
    if (code == 0 && !ch.numberedTemporary.empty()) code = nameNumberedFile(ch);
  }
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
      // The CR has already moved to the next line, so "\r\n" gives one new line and "\n\n" gives
      // two. The flag lives in the channel, so a pair split over two writes still counts once.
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
      // char may be signed; without the cast, codes 128-255 could arrive as negative numbers.
      screenPutChar(s, static_cast<uint8_t>(c));
    }
  }
  return 0;
}

constexpr size_t kFlushSize = 64 * 1024;
// A piece and what may follow it before it is handed over.
constexpr size_t kPieceRoom = kFlushSize + 8 * 1024;

int writePrinter(OutputChannel& ch, std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (int code = channelBeginJob(ch); code != 0) return code;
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

// A file gets its bytes in pieces that end where the file reaches a whole
// multiple of 64 KiB, the rest held for the next piece: the page cache then
// takes each piece in whole large pages, where pieces ending anywhere would
// split its pages at every hand-over.
int handOverPieces(OutputChannel& ch) {
  if (ch.pending.size() < kFlushSize) return 0;
  off_t at = ch.fd >= 0 ? ::lseek(ch.fd, 0, SEEK_CUR) : -1;
  if (at < 0) return channelFlush(ch);
  size_t held = static_cast<size_t>(at + static_cast<off_t>(ch.pending.size())) % kFlushSize;
  size_t piece = ch.pending.size() - held;
  int code = writeAllTo(ch.fd, ch.pending.data(), piece);
  // Every file job ends in a flush.
  if (code == 0) code = startWritebackPast(ch.fd, at, at + static_cast<off_t>(piece));
  if (code != 0) {
    ch.pending.clear();
    return code;
  }
  ch.pending.erase(0, piece);
  return 0;
}
}  // namespace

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
  ch.createdAtOpen = false;
  ch.jobTitle.clear();
  ch.settings = settings;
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
  int code = printer ? printerOpen(ch) : jobBegin(ch);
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
      return handOverPieces(ch);
  }
  return 0;
}

char* channelRoom(OutputChannel& ch, std::string_view bytes) {
  if (ch.kind != OutputChannel::Kind::File || !ch.jobOpen) return nullptr;
  // Taken at once: grown by doubling, the bytes would be copied and held
  // twice on the way.
  if (ch.pending.capacity() < kPieceRoom) ch.pending.reserve(kPieceRoom);
  ch.roomAt = ch.pending.size();
  ch.pending.append(bytes);
  return ch.pending.data() + ch.roomAt;
}

int channelTake(OutputChannel& ch, size_t used) {
  if (ch.roomAt + used != ch.pending.size()) ch.pending.resize(ch.roomAt + used);
  return handOverPieces(ch);
}

int channelFlush(OutputChannel& ch) {
  // Without a descriptor the bytes stay in pending and the call succeeds, which lets a job build
  // up there whole.
  if (ch.pending.empty() || ch.fd < 0) return 0;
  bool printer = ch.kind == OutputChannel::Kind::Printer;
  int code = printer ? printerSend(ch, ch.pending) : writeAllTo(ch.fd, ch.pending);
  // Cleared after a failure as well, so the closing steps that follow don't send the same bytes
  // twice.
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

int channelBeginJob(OutputChannel& ch) {
  if (ch.kind != OutputChannel::Kind::Printer || ch.jobOpen) return 0;
  return jobBegin(ch) == 0 ? 0 : kErrDeviceFault;
}

bool channelJobsOnDemand(const OutputChannel& ch) {
  return ch.kind == OutputChannel::Kind::Printer && ch.target.kind != PrinterTarget::Kind::Device;
}

void channelDrop(OutputChannel& ch) {
  if (ch.kind == OutputChannel::Kind::Printer) printerDrop(ch);
  ch.pending.clear();
  // Abandoning comes first and clears ch.fd, so the general close below cannot close the
  // replacement's descriptor a second time.
  if (ch.replacement.fd >= 0) {
    replacementAbandon(ch.replacement);
    ch.fd = -1;
  } else if (ch.jobOpen) {
    undoJob(ch);
  }
  temporaryRemove(ch.unfinishedSlot);
  ch.unfinishedSlot = -1;
  if (ch.fd >= 0) ::close(ch.fd);
  ch.fd = -1;
  ch.jobOpen = false;
  ch.kind = OutputChannel::Kind::Closed;
}

void channelAbandonReplacement(OutputChannel& ch) {
  if (ch.replacement.fd >= 0) channelDrop(ch);
}

// Harmless on a closed channel: with no open job and fd at -1 it returns 0, so channelOpen and the
// destructor call it unconditionally.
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
