// Expected screens written by hand: 25 rows of 80 CP437 cells.
#pragma once
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/e2e.h"

namespace klgtest {

struct Expected {
  std::vector<std::string> rows = std::vector<std::string>(25, std::string(80, ' '));
  // Text at row r, column c (from 1).
  Expected& at(int r, int c, const std::string& text) {
    rows[r - 1].replace(static_cast<size_t>(c - 1), text.size(), text);
    return *this;
  }
  Expected& fill(int r, int from, int to, char ch) {
    for (int c = from; c <= to; ++c) rows[r - 1][c - 1] = ch;
    return *this;
  }
  std::string utf8(int r) const { return klg::cp437ToUtf8(rows[r - 1]); }
};

// Compares every row, naming the first that differs.
inline void expectScreen(const Frame& frame, const Expected& want) {
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(frame.row_(r), want.utf8(r)) << "row " << r;
}

}  // namespace klgtest
