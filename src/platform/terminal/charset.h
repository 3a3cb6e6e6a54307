// How the CP437 characters of the screen reach a terminal whose character set
// is the locale's, and how typed bytes come back as CP437.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace klg {

// What one CP437 character is sent as.
struct Glyph {
  std::string bytes;
  bool alternate = false;  // bytes are in the terminal's alternate character set
};

struct TerminalCharset {
  bool utf8 = true;
  std::array<Glyph, 256> glyphs;
  // Switches the alternate character set on and off, and enables it (sent
  // with every full redraw).
  std::string smacs, rmacs, enacs;
  // A typed byte 128-255 of a single-byte locale as CP437 (0: none).
  std::array<uint8_t, 128> typedHigh{};
};

// The character set name of the user's locale (LC_ALL, LC_CTYPE, LANG) as
// nl_langinfo(CODESET) gives it, without changing the program's own locale.
// For a locale that is not installed, the set its name gives ("xx.UTF-8")
// where iconv knows it; ASCII otherwise.
std::string localeCodeset();
bool isUtf8Codeset(const std::string& codeset);

// UTF-8: every character as itself.
TerminalCharset utf8Charset();

// Another character set: each character in `codeset` where iconv finds it
// there as a single byte, line and block characters through the alternate character set
// (terminfo acsc, smacs, rmacs, enacs) where the terminal has them, plain
// ASCII stand-ins (+ - | #) where not, and "?" for any other character.
// Double and mixed lines are drawn with the single line of the same shape.
TerminalCharset codesetCharset(const std::string& codeset, const std::string& acsc,
                               const std::string& smacs, const std::string& rmacs,
                               const std::string& enacs);

}  // namespace klg
