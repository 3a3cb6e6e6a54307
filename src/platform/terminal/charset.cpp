#include "platform/terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>

#include "platform/cp437.h"

namespace klg {
namespace {

// The line and block characters: the VT100 line-drawing character of the
// same shape (double and mixed lines have none of their own) and the ASCII
// stand-in.
struct LineShape {
  uint8_t cp437;
  char alternate;  // 0: none
  char standIn;
};
constexpr LineShape kLineShapes[] = {
    {176, 'a', '#'}, {177, 'a', '#'}, {178, 'a', '#'},  // shades
    {179, 'x', '|'}, {186, 'x', '|'},                   // vertical
    {196, 'q', '-'}, {205, 'q', '-'},                   // horizontal
    {180, 'u', '+'}, {181, 'u', '+'}, {182, 'u', '+'}, {185, 'u', '+'},  // joins on the left
    {195, 't', '+'}, {198, 't', '+'}, {199, 't', '+'}, {204, 't', '+'},  // joins on the right
    {193, 'v', '+'}, {202, 'v', '+'}, {207, 'v', '+'}, {208, 'v', '+'},  // joins above
    {194, 'w', '+'}, {203, 'w', '+'}, {209, 'w', '+'}, {210, 'w', '+'},  // joins below
    {197, 'n', '+'}, {206, 'n', '+'}, {215, 'n', '+'}, {216, 'n', '+'},  // crossings
    {218, 'l', '+'}, {201, 'l', '+'}, {213, 'l', '+'}, {214, 'l', '+'},  // upper left
    {191, 'k', '+'}, {187, 'k', '+'}, {183, 'k', '+'}, {184, 'k', '+'},  // upper right
    {192, 'm', '+'}, {200, 'm', '+'}, {211, 'm', '+'}, {212, 'm', '+'},  // lower left
    {217, 'j', '+'}, {188, 'j', '+'}, {189, 'j', '+'}, {190, 'j', '+'},  // lower right
    {219, '0', '#'}, {220, 0, '#'}, {221, 0, '#'}, {222, 0, '#'}, {223, 0, '#'},  // blocks
    {254, 0, '#'},
};

// One conversion through iconv; false when the character has no place in
// the target set or the input is incomplete.
bool convert(iconv_t cd, const std::string& in, std::string& out) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  char buf[16];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
    return false;
  // Back to the initial shift state, so that every character stands alone.
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
  out.assign(buf, static_cast<size_t>(dst - buf));
  return !out.empty();
}

// The code point of a whole UTF-8 text of one character, or 0.
char32_t singleCodePoint(const std::string& utf8) {
  if (utf8.empty()) return 0;
  auto b0 = static_cast<unsigned char>(utf8[0]);
  size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || len != utf8.size()) return 0;
  if (len == 1) return b0;
  char32_t cp = b0 & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return cp;
}

char alternateFor(const std::string& acsc, char name) {
  for (size_t i = 0; i + 1 < acsc.size(); i += 2)
    if (acsc[i] == name) return acsc[i + 1];
  return 0;
}

}  // namespace

std::string localeCodeset() {
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset;
  }
  // A locale that is not installed (common where LANG comes from another
  // machine) still names the character set the user's terminal speaks.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name && *name) break;
  }
  std::string text = name ? name : "";
  size_t dot = text.find('.');
  if (dot != std::string::npos) {
    std::string codeset = text.substr(dot + 1, text.find('@', dot) - dot - 1);
    if (isUtf8Codeset(codeset)) return codeset;
    iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      iconv_close(cd);
      return codeset;
    }
  }
  return "ANSI_X3.4-1968";
}

bool isUtf8Codeset(const std::string& codeset) {
  std::string name;
  for (char c : codeset)
    if (c != '-' && c != '_') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "UTF8";
}

TerminalCharset utf8Charset() {
  TerminalCharset cs;
  for (int b = 0; b < 256; ++b) cs.glyphs[b].bytes = cp437Utf8(static_cast<uint8_t>(b));
  return cs;
}

TerminalCharset codesetCharset(const std::string& codeset, const std::string& acsc,
                               const std::string& smacs, const std::string& rmacs,
                               const std::string& enacs) {
  TerminalCharset cs;
  cs.utf8 = false;
  // Without smacs and rmacs the acsc characters are sent as they are (the
  // FreeBSD console's are code page 437 bytes); with only one of them the
  // set could not be left again.
  bool alternate = !acsc.empty() && smacs.empty() == rmacs.empty();
  if (alternate) {
    cs.smacs = smacs;
    cs.rmacs = rmacs;
    cs.enacs = enacs;
  }
  iconv_t toLocale = iconv_open(codeset.c_str(), "UTF-8");
  iconv_t fromLocale = iconv_open("UTF-8", codeset.c_str());

  for (int b = 0; b < 256; ++b) {
    Glyph& g = cs.glyphs[b];
    char32_t u = cp437ToUnicode(static_cast<uint8_t>(b));
    if (u >= 0x20 && u < 0x7F) {
      g.bytes = std::string(1, static_cast<char>(u));
      continue;
    }
    // One byte or nothing: in the multi-byte sets (EUC-JP, GB18030) these
    // characters are wide, and the screen is a grid of single cells.
    if (convert(toLocale, cp437Utf8(static_cast<uint8_t>(b)), g.bytes) && g.bytes.size() == 1) continue;
    g.bytes = "?";
    for (const LineShape& shape : kLineShapes) {
      if (shape.cp437 != b) continue;
      char drawn = alternate && shape.alternate ? alternateFor(acsc, shape.alternate) : 0;
      g.bytes = std::string(1, drawn ? drawn : shape.standIn);
      g.alternate = drawn != 0;
    }
  }

  for (int b = 0x80; b < 0x100; ++b) {
    std::string utf8;
    if (convert(fromLocale, std::string(1, static_cast<char>(b)), utf8))
      cs.typedHigh[b - 0x80] = unicodeToCp437High(singleCodePoint(utf8));
  }
  for (iconv_t cd : {toLocale, fromLocale})
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return cs;
}

}  // namespace klg
