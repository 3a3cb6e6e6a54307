/*
 * Checks how the 256 characters of code page 437 are sent to a terminal and how typed high bytes
 * are read back. codesetCharset() builds both directions from a character set name and the
 * terminal's line drawing strings: glyphs for output, typedHigh for input. The other tests cover
 * where the character set name comes from, namely the locale variables, and which spellings count
 * as UTF-8. The locale test changes the process environment and puts it back at its end.
 */
#include "platform/terminal/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace klg {
namespace {

// xterm's terminfo: line drawing through ESC ( 0, no solid block.
const std::string kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// The FreeBSD console's: code page 437 bytes, a solid block among them.
const std::string kCons25Acsc =
    "-\x18.\x19" "0\xdb`\x04" "a\xb0" "f\xf8g\xf1h\xb1i\x15j\xd9k\xbfl\xdam\xc0n\xc5q\xc4t\xc3u\xb4v\xc1w\xc2x\xb3";

TEST(TerminalCharset, EachCharacterInTheLocaleTheAlternateSetOrAStandIn) {
  const TerminalCharset latin1 = codesetCharset("ISO-8859-1", kXtermAcsc, "\x1b(0", "\x1b(B", "");
  const TerminalCharset ascii = codesetCharset("ANSI_X3.4-1968", kXtermAcsc, "\x1b(0", "\x1b(B", "");
  const TerminalCharset noAlternate = codesetCharset("ANSI_X3.4-1968", "", "", "", "");
  // This terminal has no sequence to enter or leave an alternate set; its line drawing string
  // alone supplies the bytes, and such glyphs are still marked alternate.
  const TerminalCharset cons25 = codesetCharset("ISO-8859-1", kCons25Acsc, "", "", "");
  const TerminalCharset gb18030 = codesetCharset("GB18030", kXtermAcsc, "\x1b(0", "\x1b(B", "");
  // It can enter the alternate set but has no sequence to leave it, so the set must not be used,
  // or all later text would be drawn in it.
  const TerminalCharset cannotLeave = codesetCharset("ISO-8859-1", kXtermAcsc, "\x0e", "", "");
  // Double and mixed lines fold onto the single-line letters: 201, a double corner, is sent as l,
  // the same letter as a single corner. Without a usable alternate set, corners become +, lines -
  // or |, and shades #.
  struct {
    const char* name;
    const TerminalCharset& charset;
    int cp437;
    std::string bytes;
    bool alternate;
  } table[] = {
      {"letter", latin1, 'K', "K", false},
      {"code 0 is a blank", ascii, 0, " ", false},
      {"e acute in latin-1", latin1, 130, "\xe9", false},
      {"u umlaut in latin-1", latin1, 129, "\xfc", false},
      {"pilcrow in latin-1", latin1, 20, "\xb6", false},
      {"no-break space in latin-1", latin1, 255, "\xa0", false},
      {"e acute in ascii", ascii, 130, "?", false},
      {"smiley has no place", latin1, 1, "?", false},
      {"house has no place", latin1, 127, "?", false},
      {"double corner", latin1, 201, "l", true},
      {"double line", latin1, 205, "q", true},
      {"single vertical", ascii, 179, "x", true},
      {"mixed tee", latin1, 181, "u", true},
      {"double cross", ascii, 206, "n", true},
      {"lower right", ascii, 217, "j", true},
      {"medium shade", latin1, 177, "a", true},
      {"solid block without one", latin1, 219, "#", false},
      {"half block", latin1, 220, "#", false},
      {"corner stand-in", noAlternate, 201, "+", false},
      {"horizontal stand-in", noAlternate, 196, "-", false},
      {"vertical stand-in", noAlternate, 186, "|", false},
      {"shade stand-in", noAlternate, 178, "#", false},
      {"solid block of cons25", cons25, 219, "\xdb", true},
      {"corner of cons25", cons25, 187, "\xbf", true},
      {"no way back to the normal set", cannotLeave, 201, "+", false},
      {"a wide character of gb18030", gb18030, 130, "?", false},
      {"a line in gb18030", gb18030, 205, "q", true},
  };
  for (const auto& row : table) {
    // The code page 437 code is the index into glyphs.
    const Glyph& g = row.charset.glyphs[row.cp437];
    EXPECT_EQ(g.bytes, row.bytes) << row.name;
    EXPECT_EQ(g.alternate, row.alternate) << row.name;
  }
  // An unusable alternate set also leaves the entering sequence empty.
  EXPECT_TRUE(noAlternate.smacs.empty());
  EXPECT_TRUE(cannotLeave.smacs.empty());
  EXPECT_EQ(latin1.smacs, "\x1b(0");
}

TEST(TerminalCharset, TypedBytesComeBackAsTheSameCharacters) {
  const TerminalCharset latin1 = codesetCharset("ISO-8859-1", "", "", "", "");
  // The table starts at byte 0x80, so 0xE9 is looked up at index 0x69 and gives 130. An entry of 0
  // means the byte has no character.
  EXPECT_EQ(latin1.typedHigh[0xe9 - 0x80], 130);
  EXPECT_EQ(latin1.typedHigh[0xc9 - 0x80], 144);
  EXPECT_EQ(latin1.typedHigh[0xa0 - 0x80], 255);
  EXPECT_EQ(latin1.typedHigh[0xa4 - 0x80], 0);  // the currency sign has no place in code page 437
  EXPECT_EQ(latin1.typedHigh[0x85 - 0x80], 0);  // a C1 control
  // Every character written is read back as itself.
  for (int b = 128; b < 256; ++b) {
    const std::string& sent = latin1.glyphs[b].bytes;
    if (sent.size() == 1 && static_cast<unsigned char>(sent[0]) >= 0x80) {
      EXPECT_EQ(latin1.typedHigh[static_cast<unsigned char>(sent[0]) - 0x80], b) << b;
    }
  }
  const TerminalCharset ascii = codesetCharset("ANSI_X3.4-1968", "", "", "", "");
  // ASCII defines no byte above 127, so every entry stays 0.
  for (int b = 0; b < 128; ++b) EXPECT_EQ(ascii.typedHigh[b], 0) << b + 128;
}

TEST(TerminalCharset, TheLocaleNamesTheCharacterSetEvenWhenItIsNotInstalled) {
  const char* saved[3];
  const char* const variables[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // The values are copied because the pointers from getenv may not survive the setenv calls below;
  // afterwards saved only tells whether a variable was set.
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(variables[i]);
    if (saved[i]) keep[i] = saved[i];
  }
  // An empty LC_ALL counts as unset and lets LANG decide, while "C" overrides it. A modifier after
  // @ is cut off and the spelling kept; an unknown or absent character set falls back to ASCII.
  struct {
    const char* lcAll;
    const char* lang;
    const char* codeset;
  } table[] = {
      {"C.UTF-8", "", "UTF-8"},
      {"C", "C.UTF-8", "ANSI_X3.4-1968"},
      {"", "C.UTF-8", "UTF-8"},
      {"", "", "ANSI_X3.4-1968"},
      {"", "xx_YY.UTF-8", "UTF-8"},                // not installed
      {"", "xx_YY.utf8@euro", "utf8"},             // not installed, with a modifier
      {"xx_YY.ISO-8859-15", "C.UTF-8", "ISO-8859-15"},  // not installed
      {"", "xx_YY.NO-SUCH-SET", "ANSI_X3.4-1968"},
      {"", "xx_YY", "ANSI_X3.4-1968"},
  };
  for (const auto& row : table) {
    // LC_CTYPE ranks between LC_ALL and LANG, so a value from the user's environment would hide
    // the LANG rows.
    unsetenv("LC_CTYPE");
    setenv("LC_ALL", row.lcAll, 1);
    setenv("LANG", row.lang, 1);
    // A failed row does not leave the test, so the variables are still restored below.
    EXPECT_EQ(localeCodeset(), row.codeset) << row.lcAll << " / " << row.lang;
  }
  // A variable that was unset is removed again, not left behind as an empty string.
  for (int i = 0; i < 3; ++i) {
    if (saved[i])
      setenv(variables[i], keep[i].c_str(), 1);
    else
      unsetenv(variables[i]);
  }
}

TEST(TerminalCharset, Utf8IsRecognisedInItsSpellings) {
  for (const char* name : {"UTF-8", "utf8", "Utf-8"}) EXPECT_TRUE(isUtf8Codeset(name)) << name;
  // UTF-16 and an empty name must not pass for UTF-8.
  for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-16", ""}) EXPECT_FALSE(isUtf8Codeset(name)) << name;
}

}  // namespace
}  // namespace klg
