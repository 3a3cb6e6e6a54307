/*
 * Feeds scripted keys to the console's entry routines and checks what they return and what they
 * leave on the screen. Several tests go through one helper, which sets the key state, runs a
 * single entry and copies the results out, so that each test only compares fields. The others
 * drive the scripted module directly, because they look at frames taken in the middle of an entry
 * or at single screen cells. Cursor positions count from 1, while offsets into a row's text count
 * from 0.
 */
#include <gtest/gtest.h>

#include "console/keyentry.h"
#include "console/text.h"
#include "support/e2e.h"

namespace {

using klgtest::ScriptedModule;

// Runs one entry at row 10, column 10 and returns the module for inspection.
struct Entry {
  // The two switches live in the module's key state and not in the arguments of keyEntry, so they
  // have to be set before it runs.
  Entry(const std::string& keys, int limit, bool navigation = false, bool upper = true)
      : sm(keys + "<Snap>") {
    klg::Module& m = sm.m();
    m.key.navigationKeys = navigation;
    m.key.upperCasing = upper;
    klg::locate(m, 10, 10);
    klg::keyEntry(m, limit);
    klg::KeyState& k = m.key;
    text = k.entryText;
    last = k.lastKey;
    flag = klg::navigationFlag(m);
    row = klg::cursorRow(m);
    col = klg::cursorCol(m);
    beeps = m.screen().beeps;
    // Offset 9 is column 10, where the entry starts. Five cells show both the echoed characters
    // and the blanks after them.
    cells = klg::screenRowText(m.screen(), 10).substr(9, 5);
  }
  ScriptedModule sm;
  std::string text, last, cells;
  int flag = 0, row = 0, col = 0;
  long beeps = 0;
};

// Reaching the limit ends an entry without Enter: "de" with limit 2 stops at column 12 with E as
// the last key. Enter moves the cursor one further column, so "abc" leaves it at 10 + 3 + 1 = 14.
// Esc empties the text but neither moves the cursor nor wipes the echo, hence "12" in the cells at
// column 12.
TEST(KeyEntry, EndsByLimitEnterOrEsc) {
  struct Case {
    const char* keys;
    int limit;
    const char* text;
    std::string last;
    int col;
    const char* cells;
  } cases[] = {
      {"y", 1, "Y", "Y", 11, "Y    "},
      {"<Enter>", 1, "", "\r", 11, "     "},
      {"de", 2, "DE", "E", 12, "DE   "},
      {"12<BS>3<Enter>", 5, "13", "\r", 13, "13   "},
      {"12<Esc>", 5, "", "\x1b", 12, "12   "},
      {"abc<Enter>", 5, "ABC", "\r", 14, "ABC  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Entry e(c.keys, c.limit);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.last, c.last);
    EXPECT_EQ(e.row, 10);
    EXPECT_EQ(e.col, c.col);
    EXPECT_EQ(e.cells, c.cells);
    EXPECT_EQ(e.beeps, 0);
  }
}

TEST(KeyEntry, BackspaceLeavesTheCharacterUnderTheCursorUntilOverwritten) {
  // One frame is taken after Backspace and one after the 3 replaces the 2, both while the entry
  // still waits for a key.
  ScriptedModule sm("12<BS><Snap>3<Snap><Enter>");
  klg::Module& m = sm.m();
  klg::locate(m, 10, 10);
  klg::keyEntry(m, 5);
  auto frames = sm.frames();
  ASSERT_EQ(frames.size(), 2u);
  // While the entry waits after Backspace the cursor blinks on the 2.
  EXPECT_EQ(frames[0].row_(10).substr(9, 3), "1_ ");
  // Typing 12 put the cursor on column 12, and Backspace takes it back one.
  EXPECT_EQ(frames[0].col, 11);
  EXPECT_EQ(klg::screenCharAt(m.screen(), 10, 11), '3');
  EXPECT_EQ(frames[1].row_(10).substr(9, 3), "13_");
  EXPECT_EQ(m.key.entryText, "13");
}

TEST(KeyEntry, RefusedKeysBeepAndChangeNothing) {
  Entry bsFirst("<BS><Enter>", 5);
  EXPECT_EQ(bsFirst.beeps, 1);
  EXPECT_EQ(bsFirst.text, "");
  // Column 11 is the one step that Enter adds to column 10, so the refused Backspace did not move
  // the cursor.
  EXPECT_EQ(bsFirst.col, 11);

  // With navigation off the arrow is refused in the middle of an entry, and the digits on both
  // sides of it join to 12.
  Entry arrowOff("1<Up>2<Enter>", 5);
  EXPECT_EQ(arrowOff.beeps, 1);
  EXPECT_EQ(arrowOff.text, "12");
  EXPECT_EQ(arrowOff.flag, 0);
}

TEST(KeyEntry, NavigationKeysEndTheEntryWithTheirFlag) {
  struct Case {
    const char* key;
    int flag;
  } cases[] = {{"<Up>", 1},       {"<ShiftF1>", 1}, {"<Down>", 2},    {"<ShiftF3>", 2},
               {"<Left>", 3},     {"<ShiftF5>", 3}, {"<Right>", 4},   {"<ShiftF6>", 4},
               {"<Home>", 5},     {"<ShiftF7>", 5}, {"<End>", 6},     {"<ShiftF8>", 6},
               {"<CtrlHome>", 7}, {"<CtrlF7>", 7},  {"<CtrlEnd>", 8}, {"<CtrlF8>", 8},
               {"<F10>", 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Two letters are well below the limit of 10, so only the navigation key can have ended the
    // entry.
    Entry e(std::string("ab") + c.key, 10, true);
    EXPECT_EQ(e.flag, c.flag);
    EXPECT_EQ(e.text, "AB");
    // A navigation key is kept as two characters, where Enter and Esc are kept as one.
    EXPECT_EQ(e.last.size(), 2u);
    EXPECT_EQ(e.col, 12);  // nothing echoed
    EXPECT_EQ(e.beeps, 0);
  }
  // PgUp is refused even with navigation on. It does not use up the limit of 1 either, so Enter is
  // still needed to finish.
  Entry pgUp("<PgUp><Enter>", 1, true);
  EXPECT_EQ(pgUp.beeps, 1);
  EXPECT_EQ(pgUp.flag, 0);
}

TEST(KeyEntry, UpperCasingOffKeepsLowerCase) {
  Entry e("abc<Enter>", 18, false, false);
  EXPECT_EQ(e.text, "abc");
  EXPECT_EQ(e.cells, "abc  ");
}

TEST(KeyEntry, LineInputWaitEchoesAndEndsOnEnter) {
  // The ! takes the cell of the erased k, which gives "o!" behind the 14 characters of the prompt.
  ScriptedModule sm("ok<BS>!<Snap><Enter>");
  klg::Module& m = sm.m();
  klg::locate(m, 25, 1);
  klg::lineInputWait(m, "Press <Enter> ");
  auto frames = sm.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(25).substr(0, 17), "Press <Enter> o!_");
  EXPECT_EQ(klg::cursorCol(m), 1);
}

TEST(ScreenHelpers, FrameAndRowClearing) {
  ScriptedModule sm("");
  klg::Module& m = sm.m();
  klg::locate(m, 24, 1);
  // Row 24 needs text on it first, or the check for 80 blanks would pass without any clearing.
  klg::print(m, "old text on row 24");
  klg::drawMenuFrame(m);
  klg::beepAndClearRow24(m);
  const klg::Screen& s = m.screen();
  // The frame spans rows 8 to 23 and columns 2 to 79. Its four corners each have their own code,
  // the horizontal edges use 205 and the vertical ones 186.
  EXPECT_EQ(klg::screenCharAt(s, 8, 2), 201);
  EXPECT_EQ(klg::screenCharAt(s, 8, 40), 205);
  EXPECT_EQ(klg::screenCharAt(s, 8, 79), 187);
  EXPECT_EQ(klg::screenCharAt(s, 15, 79), 186);
  EXPECT_EQ(klg::screenCharAt(s, 23, 79), 188);
  EXPECT_EQ(klg::screenCharAt(s, 23, 3), 205);
  EXPECT_EQ(klg::screenCharAt(s, 23, 2), 200);
  EXPECT_EQ(klg::screenCharAt(s, 9, 2), 186);
  EXPECT_EQ(klg::screenCharAt(s, 9, 3), ' ');
  EXPECT_EQ(klg::screenRowText(s, 24), std::string(80, ' '));
  EXPECT_EQ(s.beeps, 1);
  EXPECT_EQ(klg::cursorRow(m), 24);
  EXPECT_EQ(klg::cursorCol(m), 5);
}

}  // namespace
