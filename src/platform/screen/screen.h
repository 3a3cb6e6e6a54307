// The 80x25 text screen the module draws on, shared by every console back end.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace klg {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;  // 0-15, +16 blinking
  uint8_t bg = 0;  // 0-7
  bool operator==(const Cell&) const = default;
};

// Cells, colours and cursor of a BASIC-style text screen. Rows and columns
// count from 1. Text written at the cursor advances it, wraps at column 80
// and scrolls rows 1-24 up when a line end or a wrap passes row 24.
struct Screen {
  std::array<std::array<Cell, kCols>, kRows> cells{};
  int row = 1, col = 1;
  uint8_t fg = 7, bg = 0, border = 0;
  long beeps = 0;
  bool cursorVisible = false;  // the module draws its own blinking cursor character
  uint64_t generation = 0;  // bumped on every change, lets renderers skip idle frames

  Cell& at(int r, int c) { return cells[r - 1][c - 1]; }
  const Cell& at(int r, int c) const { return cells[r - 1][c - 1]; }
};

void screenClear(Screen& s);
void screenLocate(Screen& s, int row, int col);
void screenColor(Screen& s, int fg, int bg);
void screenPutChar(Screen& s, uint8_t ch);       // write one cell at the cursor, advance
void screenWrite(Screen& s, std::string_view text);
void screenNewLine(Screen& s);                   // column 1 of the next row, scrolling
void screenSetCell(Screen& s, int row, int col, uint8_t ch);  // current colours, cursor stays
uint8_t screenCharAt(const Screen& s, int row, int col);
std::string screenRowText(const Screen& s, int row);  // 80 CP437 bytes

}  // namespace klg
