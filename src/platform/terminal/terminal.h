// The terminal back end: the screen model shown on the user's terminal,
// keys read from it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/terminal/charset.h"
#include "platform/screen/console.h"
#include "platform/screen/screen.h"

namespace klg {

// The back end on the controlling terminal (/dev/tty, so that standard output
// may be redirected). Nothing and a message in *error when there is none, or
// when another terminal back end is alive.
//
// While it runs: raw mode with signals kept (Ctrl+C raises SIGINT and ends the
// program at once, exit status 130, with the terminal restored), Ctrl+Z
// suspends with the terminal restored and redraws after "fg", the alternate
// screen, the terminal's cursor shown at the model's cursor only while
// screen.cursorVisible is set. The setting ESCDELAY (milliseconds, default
// 40) is how long a bare ESC waits for the rest of a sequence before it
// counts as the Esc key. The terminal is restored by finish(), by the
// destructor, at exit() and on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, whose earlier handling then goes on.
// Only SIGKILL leaves it raw ("stty sane" or "reset" repair that).
//
// The terminfo entry of TERM must exist and have cursor addressing, or the
// terminal is refused before anything is sent to it. Keys come from that
// entry and from the built-in xterm-like forms; text goes out in the
// character set of the locale (see TerminalCharset). Ctrl+L at any look at
// the keyboard repaints the whole screen and is no key; Ctrl+S is the pause
// request; keys typed while the terminal is too small for the screen are
// dropped with a beep.
std::unique_ptr<ConsoleBackend> makeTerminalBackend(std::string* error);

// Builds the bytes that bring the terminal from the frame sent last to the
// screen given: only changed cells, short cursor moves, only the colour
// attributes that change, a BEL when screen.beeps grew.
class FrameRenderer {
 public:
  FrameRenderer() : charset_(utf8Charset()) {}
  explicit FrameRenderer(TerminalCharset charset) : charset_(std::move(charset)) {}
  // The next frame redraws everything, the notice included (first frame,
  // resize, terminal re-entered, Ctrl+L).
  void invalidate() {
    valid_ = false;
    notice_ = false;
  }
  // Terminal size in rows and columns; 0 means unknown, taken as big enough.
  // A terminal smaller than 80x25 gets a notice instead of the screen.
  std::string render(const Screen& screen, int termRows, int termCols);

 private:
  void moveTo(std::string& out, int row, int col);
  void setAttributes(std::string& out, const Cell& cell);
  void putGlyph(std::string& out, uint8_t ch);

  TerminalCharset charset_;
  bool alternateOn_ = false;  // the alternate character set is switched on
  std::array<std::array<Cell, kCols>, kRows> last_{};
  bool valid_ = false;
  bool notice_ = false;
  int noticeRows_ = 0, noticeCols_ = 0;
  long beeps_ = 0;
  // What the terminal is known to have now; 0 / false = unknown.
  int curRow_ = 0, curCol_ = 0;
  bool attrKnown_ = false;
  Cell attr_{};
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 shown
};

// The SGR parameter of a PC colour (foreground 0-15, background 0-7).
int sgrForeground(int pcColour);
int sgrBackground(int pcColour);

}  // namespace klg
