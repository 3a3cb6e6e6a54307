#include "platform/screen/screen.h"

#include <algorithm>

namespace klg {
namespace {

void scrollUp(Screen& s) {
  for (int r = 1; r < kRows - 1; ++r) s.cells[r - 1] = s.cells[r];
  for (auto& cell : s.cells[kRows - 2]) cell = Cell{' ', s.fg, s.bg};
}

}  // namespace

void screenClear(Screen& s) {
  // One row laid cell by cell, the others copied from it whole.
  auto& first = s.cells[0];
  first.fill(Cell{' ', s.fg, s.bg});
  for (size_t r = 1; r < s.cells.size(); ++r) s.cells[r] = first;
  s.row = 1;
  s.col = 1;
  ++s.generation;
}

void screenLocate(Screen& s, int row, int col) {
  s.row = std::clamp(row, 1, kRows);
  s.col = std::clamp(col, 1, kCols);
  ++s.generation;
}

void screenColor(Screen& s, int fg, int bg) {
  s.fg = static_cast<uint8_t>(fg & 31);
  s.bg = static_cast<uint8_t>(bg & 7);
}

void screenNewLine(Screen& s) {
  if (s.row >= kRows - 1) {
    scrollUp(s);
    s.row = kRows - 1;
  } else {
    ++s.row;
  }
  s.col = 1;
  ++s.generation;
}

void screenPutChar(Screen& s, uint8_t ch) {
  s.at(s.row, s.col) = Cell{ch, s.fg, s.bg};
  ++s.generation;
  if (++s.col > kCols) screenNewLine(s);
}

// A row's worth at a time: the cells of one row take the text as a run,
// and the wrap to the next row comes where a cell-by-cell write makes it.
void screenWrite(Screen& s, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n = std::min(static_cast<size_t>(kCols - s.col + 1), text.size() - i);
    Cell* cell = &s.at(s.row, s.col);
    const char* from = text.data() + i;
    const uint8_t fg = s.fg, bg = s.bg;
    for (size_t k = 0; k < n; ++k) cell[k] = Cell{static_cast<uint8_t>(from[k]), fg, bg};
    s.col += static_cast<int>(n);
    i += n;
    ++s.generation;
    if (s.col > kCols) screenNewLine(s);
  }
}

void screenSetCell(Screen& s, int row, int col, uint8_t ch) {
  s.at(row, col) = Cell{ch, s.fg, s.bg};
  ++s.generation;
}

uint8_t screenCharAt(const Screen& s, int row, int col) { return s.at(row, col).ch; }

std::string screenRowText(const Screen& s, int row) {
  std::string out(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) out[c - 1] = static_cast<char>(s.at(row, c).ch);
  return out;
}

}  // namespace klg
