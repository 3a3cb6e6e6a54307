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

std::string numberText(long value) {
  return value < 0 ? "-" + std::to_string(-value) : " " + std::to_string(value);
}

std::string numberField(long value) { return numberText(value) + " "; }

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
      value = value * 10 + (c - '0');
    }
  }
  return negative ? -value : value;
}

long readInteger(std::string_view text) {
  double v = std::round(readNumber(text));
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<long>(v);
}

bool fitsInt16(long value) { return value >= -32768 && value <= 32767; }

int16_t readInt16(std::string_view text) {
  long v = readInteger(text);
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

std::string rightAligned(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) >= width) return digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

}  // namespace klg
