// The output destinations: a file, a printer (LPT1:/LPT2:) or the screen (SCRN:).
#pragma once
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/settings.h"

namespace klg {

inline constexpr int kPrinterWidth = 132;

struct OutputChannel {
  enum class Kind { Closed, File, Printer, Screen };
  Kind kind = Kind::Closed;
  std::string name;     // as opened: "SCRN:", "LPT1:", or a DOS file name
  int fd = -1;
  int pipePid = -1;     // a "|command" printer
  int column = 0;       // printer: characters since the last line end
  Console* console = nullptr;
  bool lastWasCr = false;
};

// Opens "SCRN:", "LPT1:", "LPT2:" or a file (replacing it, or appending).
int channelOpen(OutputChannel& ch, const Settings& settings, Console& console,
                const std::string& destination, bool append);
int channelWrite(OutputChannel& ch, std::string_view bytes);
// Closes; a print command that exits non-zero reports a device fault.
int channelClose(OutputChannel& ch);

}  // namespace klg
