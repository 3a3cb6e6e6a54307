// Turns the bytes a terminal sends into the keys of the PC keyboard.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/screen/console.h"

namespace klg {

// A pure decoder: bytes go in with feed(), keys come out of next(). The only
// notion of time is timeout(): the caller reports that no byte followed within
// the Esc delay, which turns a held bare ESC into the Esc key.
//
// What it understands:
// - cursor and editing keys in their CSI, SS3, "CSI n~" and rxvt forms, with
//   the xterm modifier parameter (Shift = plain key, Ctrl, Alt);
// - F1-F12 in their SS3, CSI, "CSI n~", Linux console (CSI [A..[E) and rxvt
//   (CSI n^ Ctrl, CSI n$ Shift) forms, with Shift, Ctrl and Alt;
// - CR and LF as Enter (13; the LF of a CR LF pair is dropped), DEL and BS as
//   Backspace (8), other control bytes as themselves, NUL dropped;
// - UTF-8 text: a character that has a place in code page 437 (bytes 128-255)
//   becomes that byte; any other character is dropped;
// - Alt+key (ESC and a character) is dropped whole: a PC refuses Alt+letter
//   in text entry too, and the module gives it no meaning;
// - Ctrl+S as the pause request;
// - the key sequences of the terminal's own description (terminfo), which
//   win over the built-in forms where they differ; they are read as the
//   built-in forms end a sequence (ESC and a character, CSI, SS3);
// - in a locale that is not UTF-8, bytes 128-255 through the locale's table.
// Every other escape sequence is consumed whole and dropped; an incomplete
// sequence cut short by a timeout, or by a byte that cannot belong to it, is
// dropped as well, so sequence bytes never reach the module as typed text.
class KeyDecoder {
 public:
  struct Options {
    // "CSI 23~" and "CSI 24~": F11 and F12 (xterm, VTE, tmux) or Shift+F1
    // and Shift+F2 (Linux console, rxvt).
    bool shiftF1F2At23And24 = false;
    // The terminal's own key sequences, each beginning with ESC.
    std::vector<std::pair<std::string, Key>> sequences;
    // False: typed bytes 128-255 are the locale's single-byte characters,
    // typedHigh[byte - 128] their CP437 code (0: dropped).
    bool utf8 = true;
    std::array<uint8_t, 128> typedHigh{};
  };

  KeyDecoder() = default;
  explicit KeyDecoder(Options options) : options_(options) {}

  void feed(std::string_view bytes);
  // No more bytes came in time: a held bare ESC becomes Esc, any other
  // incomplete sequence is dropped.
  void timeout();
  // The next decoded key, if there is one.
  std::optional<Key> next();
  // True while the last bytes fed are the start of a sequence that later
  // bytes may complete (the caller then waits for more, then calls timeout()).
  bool incomplete() const { return state_ != State::Ground; }
  // True when only a bare ESC is held: this is the case worth waiting for.
  bool holdsBareEsc() const { return state_ == State::Escape; }

 private:
  enum class State { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };

  void byte(uint8_t b);
  void ground(uint8_t b);
  void finishCsi(uint8_t final);
  void finishSs3(uint8_t final);
  void emit(Key k) { out_.push_back(k); }
  // The sequence read so far is one of the terminal's own: its key is emitted.
  bool terminalSequence();

  Options options_{};
  State state_ = State::Ground;
  std::string params_;      // parameter bytes of the sequence being read
  std::string raw_;         // every byte of it, from the ESC
  bool intermediate_ = false;  // the sequence has intermediate bytes
  char32_t utf8Code_ = 0;
  int utf8Need_ = 0, utf8Len_ = 0;
  bool utf8Drop_ = false;   // the character follows an ESC (Alt+character)
  bool afterCr_ = false;
  std::deque<Key> out_;
};

}  // namespace klg
