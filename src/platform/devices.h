// The output destinations: a file, a printer (LPT1:/LPT2:) or the screen (SCRN:).
#pragma once
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/settings.h"

namespace klg {

inline constexpr int kPrinterWidth = 132;

struct OutputChannel;
int channelClose(OutputChannel& ch);

struct OutputChannel {
  OutputChannel() = default;
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;
  // A run that ends with the channel open still hands its bytes over.
  ~OutputChannel() { channelClose(*this); }

  enum class Kind { Closed, File, Printer, Screen };
  Kind kind = Kind::Closed;
  std::string name;     // as opened: "SCRN:", "LPT1:", or a DOS file name
  int fd = -1;
  int pipePid = -1;     // a "|command" printer
  int column = 0;       // printer: characters since the last line end
  Console* console = nullptr;
  bool lastWasCr = false;
  std::string pending;  // file and printer bytes not yet written
};

// Opens "SCRN:", "LPT1:", "LPT2:" or a file (replacing it, or appending).
int channelOpen(OutputChannel& ch, const Settings& settings, Console& console,
                const std::string& destination, bool append);
// File and printer output is collected and written in large pieces; a
// failure shows at the write or flush that hands the bytes over.
int channelWrite(OutputChannel& ch, std::string_view bytes);
int channelFlush(OutputChannel& ch);
// Closes; a print command that exits non-zero reports a device fault.
int channelClose(OutputChannel& ch);

}  // namespace klg
