// Writing to the screen the way the module's screens do: at the cursor,
// with line ends, in the current colours.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace klg {

struct Module;

void cls(Module& m);
void locate(Module& m, int row, int col);
void print(Module& m, std::string_view text);
void printLine(Module& m, std::string_view text);  // text, then a line end
// The number as a number field (" 12 "), as the progress of long runs shows it.
void printNumberField(Module& m, long value);
void newLine(Module& m);
// An empty line below the text: ends a started line first.
void emptyLine(Module& m);
void setColors(Module& m, int fg, int bg);
void normalColors(Module& m);   // configured foreground on background
void reverseColors(Module& m);  // configured background on foreground
void beep(Module& m);
int cursorRow(const Module& m);
int cursorCol(const Module& m);
// Shows the screen now: before a long run, and in loops that do not wait.
void flushScreen(Module& m);

// " 12 " / "-5 ": the way numbers are written into screen text and headings.
std::string numberField(long value);
// " 12" / "-5": numbers turned into stored text.
std::string numberText(long value);
// The leading decimal number of a text, blanks skipped; 0 when there is none.
double readNumber(std::string_view text);
// The nearest integer, halves away from zero, as std::round gives it; here
// so that the module needs no maths library loaded at its start.
double roundHalfAway(double v);
// readNumber rounded to the nearest integer, kept within int32.
long readInteger(std::string_view text);
// Rounded and clamped to the 16-bit range.
int16_t readInt16(std::string_view text);
// True when the value fits a signed 16-bit integer.
bool fitsInt16(long value);
// Right-aligned in `width` columns (wider numbers are written whole).
std::string rightAligned(long value, int width);
// The same three, added to the end of a text that is built again for every
// record, so that its storage is reused.
void appendNumberText(std::string& out, long value);
void appendNumberField(std::string& out, long value);
void appendRightAligned(std::string& out, long value, int width);
// Writes the decimal digits of the value, with "-" before them when it is
// negative, so that they end just before `end` (at most 20 characters);
// returns where they begin.
char* decimalDigits(long value, char* end);

// Copies n bytes, or fills n bytes with one character, for the short runs
// that records, listings and the index are made of: a few whole-word moves
// in place of a library call. Only the n bytes at each end are touched.
inline void copyShort(char* to, const char* from, size_t n) {
  if (n < 4) {
    if (n == 0) return;
    to[0] = from[0];
    if (n > 1) std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else {
    std::memcpy(to, from, n);
  }
}

inline void fillShort(char* to, char c, size_t n) {
  char run[32];
  std::memset(run, c, sizeof run);
  if (n <= sizeof run) copyShort(to, run, n);
  else std::memset(to, c, n);
}

}  // namespace klg
