// The IBM PC character set as Unicode, for the terminal and the screen log.
#pragma once
#include <cstdint>
#include <string>

namespace klg {

// Code point of a CP437 byte; 0x01-0x1F and 0x7F are their glyphs.
char32_t cp437ToUnicode(uint8_t ch);
// UTF-8 of a CP437 byte; code 0 shows as a blank.
const std::string& cp437Utf8(uint8_t ch);
std::string cp437ToUtf8(const std::string& bytes);
// The code page 437 byte (128-255) of a Unicode character, or 0 when the
// character has none there.
uint8_t unicodeToCp437High(char32_t cp);

}  // namespace klg
