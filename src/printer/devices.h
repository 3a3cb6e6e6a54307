// The output destinations: a file, a printer (LPT1:/LPT2:) or the screen (SCRN:).
#pragma once
#include <string>
#include <string_view>

#include "platform/screen/console.h"
#include "platform/files/files.h"
#include "platform/settings.h"

namespace klg {

inline constexpr int kPrinterWidth = 132;
// Highest number of the numbered output files PRINTSPC.1 .. PRINTSPC.999.
inline constexpr int kMaxOutputFiles = 999;

// Where KLG_LPT1 or KLG_LPT2 sends a printer's bytes.
struct PrinterTarget {
  enum class Kind {
    Device,   // a path opened for appending: a printer device or a capture file
    Command,  // "|command": a shell command that gets each job on its input
    PdfFolder,   // "pdf:FOLDER": each job a new PDF file in the folder
    PdfCommand,  // "pdf:|command": each job's PDF on the command's input
  };
  Kind kind = Kind::Device;
  std::string where;  // the host path or folder, or the command line without its "|"
  std::string device;     // "LPT1" or "LPT2", the start of a PDF file's name
  std::string clockDate;  // the module's date (KLG_DATE) for PDF file names
  std::string paper;      // KLG_PAPER
};

// The target of "LPT1:" or "LPT2:"; without a setting, LPTn.PRN in the
// working directory.
PrinterTarget printerTarget(const Settings& settings, const std::string& device);

// How a file destination is written.
enum class FileWrite {
  Create,   // a new file, written in place; a failed job leaves nothing of itself
  Replace,  // through a temporary renamed over the old file when the job ends
  Append,   // the same, the temporary starting with the old file's bytes
};

struct OutputChannel;
int channelClose(OutputChannel& ch);
void channelAbandonReplacement(OutputChannel& ch);

struct OutputChannel {
  OutputChannel() = default;
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;
  // A run that ends with the channel open still hands its bytes over; a
  // file that replaces another is put in place only by the end of its job.
  ~OutputChannel() {
    // The console may be gone already: a command is waited for without it.
    console = nullptr;
    channelAbandonReplacement(*this);
    channelClose(*this);
  }

  enum class Kind { Closed, File, Printer, Screen };
  Kind kind = Kind::Closed;
  std::string name;     // as opened: "SCRN:", "LPT1:", or a DOS file name
  PrinterTarget target;
  FileWrite fileWrite = FileWrite::Create;
  std::string path;     // host path of a file, or of a printer's device or capture file
  bool jobOpen = false; // a job has begun and not yet ended
  // Where a failed job cuts a regular file back to: its length when the job
  // began, and whether the job created it.
  long jobStart = 0;
  bool jobCreated = false;
  bool regularFile = false;
  // A capture file: where this run's own last bytes begin and end, so that
  // a failed job takes out only what this run wrote; the job holds the
  // file's lock.
  long ownFrom = 0, ownTo = 0;
  bool createdAtOpen = false;
  bool locked = false;
  // The job's name for the print command (KLG_JOB_TITLE), CP437.
  std::string jobTitle;
  // Where the job of a print command that fails is kept (the folder of the
  // numbered output files), and the copy of what it was given meanwhile.
  std::string keepFolder;
  int jobCopy = -1;
  bool commandHung = false;  // given up by the user while it did not respond
  Replacement replacement;  // a file written through a temporary
  // A numbered file is written under a temporary name of its own until
  // its first job is done; then it takes the first free number from its
  // own on, never replacing a file. The settings find those names.
  std::string numberedTemporary;
  Settings settings;
  int unfinishedSlot = -1;  // a new file's signal clean-up until its first job is done
  int fd = -1;
  int commandPid = -1;  // a print command's process while its job runs
  int commandErrors = -1;  // what the print command writes to its error output
  // The read end of the command's input, held so that what the command
  // left unread when it ended can be told.
  int commandInput = -1;
  // What each job of a print command ends with after its last page eject:
  // the reset codes, so that a shared printer is left as the job found it.
  std::string jobEndCodes;
  int column = 0;       // printer: characters since the last line end
  Console* console = nullptr;
  bool lastWasCr = false;
  std::string pending;  // file and printer bytes not yet written; a PDF printer's whole job
  size_t roomAt = 0;    // where the room given by channelRoom begins in `pending`
  // Why the printer failed, for the lines under the report: a print
  // command's last error line, the name a failed job is kept under; lines
  // apart by '\n'.
  std::string failureText;
};

// Opens "SCRN:", "LPT1:", "LPT2:" or a file, so that a target that cannot
// work is refused at the opening (a printer with the reason in
// failureText). A file's first job begins here; a printer's job begins
// with its first byte, so that a product given up before it prints starts
// no print command and makes no PDF.
int channelOpen(OutputChannel& ch, const Settings& settings, Console& console,
                const std::string& destination, FileWrite fileWrite);
// File and printer output is collected and written in large pieces; a
// failure shows at the write or flush that hands the bytes over. A write
// to a channel whose job has ended begins the next job.
int channelWrite(OutputChannel& ch, std::string_view bytes);
// The bytes put after a file's job's unsent ones, where the channel keeps
// them, to be changed there in place and then taken with channelTake, the
// first `used` of them, as channelWrite would have taken those; nullptr for
// any other channel, whose bytes go through channelWrite.
char* channelRoom(OutputChannel& ch, std::string_view bytes);
int channelTake(OutputChannel& ch, size_t used);
// A printer's job begins before the product's first byte (a print command
// started, a capture file locked), so that one that cannot begin is a
// printer fault of its own, with the reason in failureText; 0 for other
// destinations and for a job already open.
int channelBeginJob(OutputChannel& ch);
int channelFlush(OutputChannel& ch);
// The product is done: its job ends and the destination has all of it (a
// print command gets its end of input and is waited for, and one that exits
// non-zero is a device fault; a file's temporary is renamed into place).
// Files and devices stay open.
int channelEndJob(OutputChannel& ch);
// A print command or PDF printer: each of its jobs is started by its first
// byte and brings its own start codes.
bool channelJobsOnDemand(const OutputChannel& ch);
// After a fault: unsent bytes are dropped, the failed job leaves nothing of
// itself in a file (a temporary removed, a new file deleted, an appended
// one cut back to its length before the job), and the channel is closed
// without another report; failureText is kept for the report.
void channelDrop(OutputChannel& ch);
// A file that replaces another and whose job has not ended is dropped, so
// that an unfinished product never replaces the old file.
void channelAbandonReplacement(OutputChannel& ch);
// Ends the job and closes.
int channelClose(OutputChannel& ch);

}  // namespace klg
