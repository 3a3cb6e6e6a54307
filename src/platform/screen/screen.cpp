#include "platform/screen/screen.h"

#include <algorithm>
#include <cstring>

namespace klg {
namespace {

using Row = std::array<Cell, kCols>;

// A row of blanks in the current colours: a few cells laid one by one, then
// the laid part copied on itself, doubling, up to the row's end.
void blankRow(Row& row, const Screen& s) {
  constexpr size_t kFirst = 8;
  static_assert(kCols >= kFirst);
  for (size_t c = 0; c < kFirst; ++c) row[c] = Cell{' ', s.fg, s.bg};
  for (size_t done = kFirst; done < row.size(); done *= 2)
    std::memcpy(&row[done], &row[0], std::min(done, row.size() - done) * sizeof(Cell));
}

void scrollUp(Screen& s) {
  std::memmove(&s.cells[0], &s.cells[1], sizeof(Row) * (kRows - 2));
  blankRow(s.cells[kRows - 2], s);
}

}  // namespace

void screenClear(Screen& s) {
  // One row laid cell by cell, the others copied from it whole.
  blankRow(s.cells[0], s);
  for (size_t r = 1; r < s.cells.size(); ++r) s.cells[r] = s.cells[0];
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
  // Higher bits are dropped: 33 becomes 1.
  s.fg = static_cast<uint8_t>(fg & 31);
  s.bg = static_cast<uint8_t>(bg & 7);
}

void screenNewLine(Screen& s) {
  // A cursor placed on the bottom row also scrolls the rows above it and ends on row kRows - 1.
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
    // The column is at most kCols here, so n is at least 1 and the loop always advances.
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
