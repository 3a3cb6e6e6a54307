#include "console/text.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "app/module.h"

namespace klg {

void cls(Module& m) { screenClear(m.screen()); }
void locate(Module& m, int row, int col) { screenLocate(m.screen(), row, col); }
void print(Module& m, std::string_view text) { screenWrite(m.screen(), text); }
void printLine(Module& m, std::string_view text) {
  print(m, text);
  newLine(m);
}
void newLine(Module& m) { screenNewLine(m.screen()); }
void printNumberField(Module& m, long value) {
  char buf[24];
  char* const end = buf + sizeof buf;
  end[-1] = ' ';
  char* at = decimalDigits(value, end - 1);
  if (value >= 0) *--at = ' ';
  print(m, std::string_view(at, static_cast<size_t>(end - at)));
}
void emptyLine(Module& m) {
  if (m.screen().col != 1) newLine(m);
  newLine(m);
}
void setColors(Module& m, int fg, int bg) { screenColor(m.screen(), fg, bg); }
void normalColors(Module& m) { setColors(m, m.cfg.foreground, m.cfg.background); }
void reverseColors(Module& m) { setColors(m, m.cfg.background, m.cfg.foreground); }
void beep(Module& m) { m.console().beep(); }
int cursorRow(const Module& m) { return m.screen().row; }
int cursorCol(const Module& m) { return m.screen().col; }
void flushScreen(Module& m) { m.console().backend->flush(m.screen()); }

char* decimalDigits(long value, char* end) {
  // Two digits a step: listings and the index write several numbers a record.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* at = end;
  // Negated as unsigned, because the lowest long has no positive counterpart and negating it
  // directly would overflow.
  unsigned long rest = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                 : static_cast<unsigned long>(value);
  // 12345 writes "45", then "23", and leaves 1 for the single digit below.
  while (rest >= 100) {
    size_t pair = static_cast<size_t>(rest % 100) * 2;
    rest /= 100;
    *--at = kPairs[pair + 1];
    *--at = kPairs[pair];
  }
  // One digit is written alone, so no leading zero appears, and 0 still gives "0".
  if (rest >= 10) {
    size_t pair = static_cast<size_t>(rest) * 2;
    *--at = kPairs[pair + 1];
    *--at = kPairs[pair];
  } else {
    *--at = static_cast<char>('0' + rest);
  }
  if (value < 0) *--at = '-';
  return at;
}

void appendNumberText(std::string& out, long value) {
  // Room for the 20 characters decimalDigits may write, plus the blank before a positive number.
  char buf[24];
  char* end = buf + sizeof buf;
  char* at = decimalDigits(value, end);
  // The blank stands where the minus would, so 12 gives " 12" and -5 gives "-5".
  if (value >= 0) *--at = ' ';
  out.append(at, static_cast<size_t>(end - at));
}

void appendNumberField(std::string& out, long value) {
  appendNumberText(out, value);
  out += ' ';
}

void appendRightAligned(std::string& out, long value, int width) {
  // Digits and padding go to the text in one piece for the usual widths.
  char buf[48];
  char* end = buf + sizeof buf;
  char* at = decimalDigits(value, end);
  while (end - at < width && at > buf) *--at = ' ';
  auto size = static_cast<int>(end - at);
  // Needed only when the width exceeds the buffer: at width 60 the buffer supplies 48 characters
  // and 12 blanks go in ahead of them.
  if (size < width) out.append(static_cast<size_t>(width - size), ' ');
  out.append(at, static_cast<size_t>(size));
}

std::string numberText(long value) {
  std::string out;
  appendNumberText(out, value);
  return out;
}

std::string numberField(long value) {
  std::string out;
  appendNumberField(out, value);
  return out;
}

// Reads up to the first character that does not fit and ignores the rest: "12abc" gives 12,
// "1.2.3" gives 1.2, and an empty text gives 0.
double readNumber(std::string_view text) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipBlanks();
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool fraction = false;
  double scale = 1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // Blanks between digits are passed over too, so "1 234" reads as 1234.
    if (c == ' ' || c == '\t') continue;
    if (c == '.' && !fraction) {
      fraction = true;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    if (fraction) {
      scale /= 10;
      value += (c - '0') * scale;
    } else if (value < 1e12) {
      // Further digits are dropped once the value reaches 1e12. By then it is far beyond int32, so
      // readInteger clamps it all the same.
      value = value * 10 + (c - '0');
    }
  }
  return negative ? -value : value;
}

namespace {

// The plain shape of every number text the module writes itself: blanks,
// an optional minus and up to nine digits, nothing after them.
bool plainInteger(std::string_view text, long& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  size_t digits = text.size() - i;
  // Nine digits at most keep the value within int32, so this path needs no clamping.
  if (digits == 0 || digits > 9) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // `value` is left untouched here, and readInteger turns to readNumber instead.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

double roundHalfAway(double v) {
  // From 2^52 up every double is a whole number already (and infinities and
  // NaN stay what they are); below it the fraction is exact.
  constexpr double kWhole = 4503599627370496.0;
  if (!(v < kWhole && v > -kWhole)) return v;
  double whole = static_cast<double>(static_cast<long long>(v));
  double fraction = v - whole;
  if (fraction >= 0.5) whole += 1;
  else if (fraction <= -0.5) whole -= 1;
  // -0.4 rounds to -0, as std::round gives it.
  return whole == 0 ? std::copysign(0.0, v) : whole;
}

long readInteger(std::string_view text) {
  // Listings read a number back from every numeric slot they print.
  long plain = 0;
  if (plainInteger(text, plain)) return plain;
  double v = roundHalfAway(readNumber(text));
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<long>(v);
}

bool fitsInt16(long value) { return value >= -32768 && value <= 32767; }

// Out-of-range numbers stick at the nearest limit: "40000" gives 32767.
int16_t readInt16(std::string_view text) {
  long v = readInteger(text);
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

std::string rightAligned(long value, int width) {
  std::string out;
  appendRightAligned(out, value, width);
  return out;
}

}  // namespace klg
