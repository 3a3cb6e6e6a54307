// The field-driver menu and the format editor, run end to end on sample
// installations, and the editor's memory state through a directly driven module.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/startup.h"
#include "drivers/formats.h"
#include "platform/clock.h"
#include "platform/screen/console.h"
#include "platform/programstart.h"
#include "platform/cp437.h"
#include "platform/screen/keyscript.h"
#include "platform/screen/scripted.h"
#include "support/e2e.h"

using klgtest::Frame;
using klgtest::Install;
using klgtest::RunOptions;
using klgtest::runModule;

namespace {

// The seven formats a new field-driver file holds, as written by hand.
const char* const kTitles[7] = {"ALL DATA  ", "PED ONLY  ", "GRP ONLY  ", "ADR ONLY  ",
                                "GRP TYPE P", "GRP TYPE C", "SAMPLE    "};
const char* const kCodes[7] = {
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA   ",
    "ACCCCCCCCCC         EEEEEE            EEDD           EEEEGGGF                       BBB   ",
    "A          CCCCCCCCC      DDDDDDDDDDDD    CCCCCCCCCCCCCCC    DDDDDD             CCCCBBB   ",
    "A                                                    DDDD          CCCCCC CCCCCC    BBB   ",
    "A                         CCCCCCCC                                                  BBB   ",
    "A                         CDE CED                                                   BBB   ",
    "ACCCCCDE            CCCEEE CCCCDDDFFFF                                               BB   ",
};

std::string record(const std::string& title, const std::string& codes) {
  return title + codes + "\r\n";
}

std::string defaultFile() {
  std::string all;
  for (int n = 0; n < 7; ++n) all += record(kTitles[n], kCodes[n]);
  return all;
}

std::string utf8(const std::string& cp437) { return klg::cp437ToUtf8(cp437); }

// A screen row: text placed from column `col`, blanks elsewhere.
std::string rowAt(int col, const std::string& text) {
  std::string r(static_cast<size_t>(col - 1), ' ');
  r += text;
  r.resize(80, ' ');
  return r;
}

// A row inside the menu frame: the vertical lines at columns 2 and 79.
std::string framed(const std::string& textAt5) {
  std::string r = rowAt(5, textAt5);
  r[1] = '\xBA';
  r[78] = '\xBA';
  return r;
}

// The row as the screen log shows it while the key reader blinks in `col`.
std::string withCursor(std::string row, int col) {
  row[static_cast<size_t>(col - 1)] = '_';
  return row;
}

std::string drivers(const Install& inst) { return klgtest::readFile(inst.file("FDRIVERS.KLG")); }

// The first frame snapped after the script's keys; the test fails without it.
const Frame& snap(const klgtest::RunOutcome& out, size_t n = 0) {
  EXPECT_GT(out.frames.size(), n) << "no frame " << n;
  return out.frames.at(n);
}

// ---------------------------------------------------------------------------
// The menu

TEST(FieldDriverMenu, ShowsCountsTitleAndChoices) {
  Install inst;
  auto out = runModule(inst.dir.path, "7<Snap>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row_(9), utf8(framed("Field Drivers File Menu")));
  EXPECT_EQ(f.row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: SAMPLE    ")));
  EXPECT_EQ(f.row_(13), utf8(framed("U.......Update Current Record")));
  EXPECT_EQ(f.row_(14), utf8(framed("S.......Select Another Record")));
  EXPECT_EQ(f.row_(15), utf8(framed("A.......Add a New Record")));
  EXPECT_EQ(f.row_(16), utf8(framed("E.......Erase Current Record")));
  EXPECT_EQ(f.row_(17), utf8(framed("C.......Change Default Record ( Currently = 7 )")));
  EXPECT_EQ(f.row_(18), utf8(framed("P.......Print FDRIVERS.KLG")));
  EXPECT_EQ(f.row_(19), utf8(framed("Esc.....Return to SF Main Menu")));
  EXPECT_EQ(f.row_(20), utf8(framed("")));
  EXPECT_EQ(f.row_(21), utf8(withCursor(framed(" <------Enter Your Selection "), 5)));
  EXPECT_EQ(f.row, 21);
  EXPECT_EQ(f.col, 5);
}

TEST(FieldDriverMenu, HiddenVRecountsAndOtherKeysBeep) {
  Install inst;
  RunOptions opt;
  // Before the second key (the "V"), another program has added format 8.
  opt.beforeKey = [&](int n) {
    if (n == 2)
      klgtest::writeFile(inst.file("FDRIVERS.KLG"),
                         drivers(inst) + record("EXTRA     ", std::string(90, ' ')));
  };
  auto out = runModule(inst.dir.path, "7<Snap>V<Snap>x<Snap>", opt);
  ASSERT_GE(out.frames.size(), 4u);
  EXPECT_EQ(out.frames[0].row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: SAMPLE    ")));
  EXPECT_EQ(out.frames[1].row_(11),
            utf8(framed("Record Count = 8 , Current Record = 7 , Title: SAMPLE    ")));
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps);
  // "x" is no choice: a beep, the prompt again on the same row.
  EXPECT_EQ(out.frames[2].beeps, out.frames[1].beeps + 1);
  EXPECT_EQ(out.frames[2].row, 21);
  EXPECT_EQ(out.frames[2].col, 5);
  EXPECT_EQ(out.frames[2].row_(11), out.frames[1].row_(11));
}

TEST(FieldDriverMenu, EscReturnsToTheMainMenu) {
  Install inst;
  auto out = runModule(inst.dir.path, "7<Esc><Snap>");
  EXPECT_EQ(snap(out).row_(9), utf8(framed("Special Features Module Main Menu:")));
}

// ---------------------------------------------------------------------------
// Change default format

TEST(ChangeDefault, PromptOnRow24) {
  Install inst;
  auto out = runModule(inst.dir.path, "7C<Snap>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row_(24),
            utf8(withCursor(rowAt(5, "   <--Enter New Default Record ( from 1 to 7 ) or <Esc> "), 5)));
  EXPECT_EQ(f.row, 24);
  EXPECT_EQ(f.col, 5);
}

TEST(ChangeDefault, NewDefaultShownAndWrittenToLine58AtExit) {
  Install inst;
  klgtest::addStandIn(inst.dir.path, "KLGMMENU");
  auto out = runModule(inst.dir.path, "7C3<Enter><Snap><Esc><Esc><Enter>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row_(17), utf8(framed("C.......Change Default Record ( Currently = 3 )")));
  // The current format stays 7.
  EXPECT_EQ(f.row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: SAMPLE    ")));
  EXPECT_EQ(out.result.startedProgram, "KLGMMENU");
  EXPECT_EQ(inst.line("PROGINFO.KLG", 58), " 3");
  EXPECT_EQ(inst.line("PROGINFO.KLG", 1), "SAMPLE");
}

TEST(ChangeDefault, ValuesOutsideTheCountBeepAndAskAgain) {
  Install inst;
  klgtest::addStandIn(inst.dir.path, "KLGMMENU");
  const std::string before = klgtest::readFile(inst.file("PROGINFO.KLG"));
  auto out = runModule(inst.dir.path, "7C<Snap>0<Enter><Snap>8<Enter><Snap>x<Enter><Snap><Esc><Snap>"
                                      "<Esc><Esc><Enter>");
  ASSERT_EQ(out.frames.size(), 6u);  // five snaps and the frame of the program start
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(out.frames[i].beeps, out.frames[0].beeps + i) << i;
    EXPECT_EQ(out.frames[i].row_(24), out.frames[0].row_(24)) << i;
    EXPECT_EQ(out.frames[i].row, 24);
    EXPECT_EQ(out.frames[i].col, 5);
  }
  EXPECT_EQ(out.frames[4].row_(17), utf8(framed("C.......Change Default Record ( Currently = 7 )")));
  EXPECT_EQ(out.result.startedProgram, "KLGMMENU");
  EXPECT_EQ(klgtest::readFile(inst.file("PROGINFO.KLG")), before);
}

// ---------------------------------------------------------------------------
// Select format from the field-driver menu

struct SelectCase {
  const char* typed;  // keys after the menu's "S"
  bool outOfRange;    // the row-23 message is shown
};

class SelectRefused : public ::testing::TestWithParam<SelectCase> {};

// A value below 1 beeps without a message, one above the count with the
// message; the typed value is judged before it is rounded.
TEST_P(SelectRefused, BeepsAndAsksAgain) {
  Install inst;
  const SelectCase& c = GetParam();
  auto out = runModule(inst.dir.path, std::string("7S<Snap>") + c.typed + "<Snap><Esc><Snap>");
  ASSERT_GE(out.frames.size(), 3u);
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps + 1);
  EXPECT_EQ(out.frames[1].row, 22);
  EXPECT_EQ(out.frames[1].col, 55);
  EXPECT_EQ(out.frames[1].row_(23),
            c.outOfRange ? rowAt(5, "Out of range. Please Try again (or add a new record first).")
                         : rowAt(1, ""));
  // Esc then leaves the current format 7 as it was.
  EXPECT_EQ(out.frames[2].row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: SAMPLE    ")));
}

INSTANTIATE_TEST_SUITE_P(Typed, SelectRefused,
                         ::testing::Values(SelectCase{".5", false}, SelectCase{".9", false},
                                           SelectCase{"0<Enter>", false}, SelectCase{"<Enter>", false},
                                           SelectCase{"x<Enter>", false}, SelectCase{"8<Enter>", true},
                                           SelectCase{"99", true}),
                         [](const auto& p) {
                           std::string name;
                           for (const char* c = p.param.typed; *c; ++c)
                             if (*c == '.') name += "Point";
                             else if ((*c >= '0' && *c <= '9') || ((*c | 32) >= 'a' && (*c | 32) <= 'z')) name += *c;
                           return name;
                         });

TEST(SelectFormat, WholeNumberWithAPointIsTaken) {
  Install inst;
  auto out = runModule(inst.dir.path, "7S2.<Snap>");
  EXPECT_EQ(snap(out).row_(11),
            utf8(framed("Record Count = 7 , Current Record = 2 , Title: PED ONLY  ")));
  EXPECT_EQ(snap(out).row_(17), utf8(framed("C.......Change Default Record ( Currently = 7 )")));
}

TEST(SelectFormat, ListShowsAtMost20Titles) {
  Install inst;
  // A file of 22 formats, written by another program: the count has no
  // upper bound, the list stops at row 21.
  std::string file = defaultFile();
  for (int n = 8; n <= 22; ++n) {
    std::string title = "FORMAT " + std::to_string(n);
    title.resize(10, ' ');
    file += record(title, std::string(90, ' '));
  }
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), file);
  auto out = runModule(inst.dir.path, "7S<Snap>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row_(2), rowAt(54, " 1 ALL DATA  "));
  EXPECT_EQ(f.row_(21), rowAt(54, "20 FORMAT 20 "));
  EXPECT_EQ(f.row_(22),
            withCursor(rowAt(5, "Select a foramt number ( 1 - 22 ) or <Esc> to Exit "), 56));
  EXPECT_EQ(f.row_(23), rowAt(1, ""));
  EXPECT_EQ(f.row_(24), rowAt(1, ""));
}

TEST(FormatCount, RunsToTheFirstRecordThatStartsWithNul) {
  // The records are read a stretch of 32 at a time: the counts on either
  // side of a stretch's end, a last record in part, a NUL record inside.
  std::string formats;
  for (int n = 1; n <= 70; ++n) {
    std::string title = "FORMAT " + std::to_string(n);
    title.resize(10, ' ');
    formats += record(title, std::string(90, 'A'));
  }
  const size_t length = record(std::string(10, ' '), std::string(90, ' ')).size();
  struct Case {
    std::string file;
    int count;
  } cases[] = {
      {formats.substr(0, 32 * length), 32},
      {formats.substr(0, 33 * length), 33},
      {formats.substr(0, 64 * length), 64},
      {formats.substr(0, 65 * length), 65},
      {formats.substr(0, 32 * length + 1), 33},
      {formats.substr(0, 40 * length).replace(34 * length, 1, 1, '\0'), 34},
      {formats.substr(0, 40 * length).replace(31 * length, 1, 1, '\0'), 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Install inst;
    klgtest::writeFile(inst.file("FDRIVERS.KLG"), c.file);
    auto out = runModule(inst.dir.path, "7<Snap>");
    EXPECT_NE(snap(out).row_(11).find("Record Count = " + std::to_string(c.count) + " ,"), std::string::npos)
        << snap(out).row_(11);
  }
}

// ---------------------------------------------------------------------------
// The editor screen

TEST(Editor, ScreenOfAFreeFormat) {
  Install inst;
  auto out = runModule(inst.dir.path, "7U<Snap>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row_(5), utf8(withCursor(
                           rowAt(4, "Title: SAMPLE                                   Record Number: 7 "),
                           11)));
  EXPECT_EQ(f.row_(10), utf8(rowAt(11, "ACCCCCDE            CCCEEE CCCCDDDFFFF       ")));
  EXPECT_EQ(f.row_(11), utf8(rowAt(11, "123456789111111111122222222223333333333444444")));
  EXPECT_EQ(f.row_(12), utf8(rowAt(11, "         012345678901234567890123456789012345")));
  EXPECT_EQ(f.row_(15), utf8(rowAt(11, "                                        BB   ")));
  EXPECT_EQ(f.row_(16), utf8(rowAt(11, "444455555555556666666666777777777788888888889")));
  EXPECT_EQ(f.row_(17), utf8(rowAt(11, "678901234567890123456789012345678901234567890")));
  EXPECT_EQ(f.row_(22), utf8(rowAt(11, "(Press <F10> to Save or <Esc> to Exit)")));
  for (int r : {6, 7, 8, 9, 13, 14, 18, 19, 20, 21}) EXPECT_EQ(f.row_(r), utf8(rowAt(1, ""))) << r;
  EXPECT_EQ(f.row, 5);
  EXPECT_EQ(f.col, 11);
}

TEST(Editor, ProtectedFormatIsRefused) {
  Install inst;
  const std::string file = defaultFile();
  // Select format 3, open the editor, any key leaves it.
  auto out = runModule(inst.dir.path, "7S3<Enter><Snap>U<Snap>x<Snap>");
  ASSERT_GE(out.frames.size(), 3u);
  const Frame& f = out.frames[1];
  EXPECT_EQ(f.row_(5), utf8(rowAt(4, "Title: GRP ONLY                                 Record Number: 3 ")));
  EXPECT_EQ(f.row_(22), utf8(withCursor(
                            rowAt(11, "(This record cannot be changed. Press <Any Key> to Exit)"), 68)));
  EXPECT_EQ(f.row, 22);
  EXPECT_EQ(f.col, 68);
  EXPECT_EQ(f.beeps, out.frames[0].beeps + 1);
  EXPECT_EQ(out.frames[2].row_(9), utf8(framed("Field Drivers File Menu")));
  EXPECT_EQ(drivers(inst), file);
}

TEST(Editor, ProtectedFormatLeavesOnANavigationKeyToo) {
  Install inst;
  auto out = runModule(inst.dir.path, "7S1<Enter>U<F10><Snap>");
  EXPECT_EQ(snap(out).row_(9), utf8(framed("Field Drivers File Menu")));
  EXPECT_EQ(drivers(inst), defaultFile());
}

// ---------------------------------------------------------------------------
// Typing codes and saving

TEST(Editor, LowerCaseLetterStoredAsCapitalAndDigitRefused) {
  Install inst;
  auto out = runModule(inst.dir.path, "7U<Enter>b<Snap>1<Snap><F10><Snap>");
  ASSERT_GE(out.frames.size(), 3u);
  const Frame& typed = out.frames[0];
  EXPECT_EQ(typed.row_(10),
            utf8(withCursor(rowAt(11, "BCCCCCDE            CCCEEE CCCCDDDFFFF       "), 12)));
  // The digit beeps; the cell shows its code again and the cursor stays.
  const Frame& refused = out.frames[1];
  EXPECT_EQ(refused.beeps, typed.beeps + 1);
  EXPECT_EQ(refused.row_(10), typed.row_(10));
  EXPECT_EQ(refused.col, 12);
  std::string expected = defaultFile();
  expected.replace(6 * 102, 102,
                   record("SAMPLE    ",
                          "BCCCCCDE            CCCEEE CCCCDDDFFFF                                               BB   "));
  EXPECT_EQ(drivers(inst), expected);
  EXPECT_EQ(out.frames[2].row_(9), utf8(framed("Field Drivers File Menu")));
}

TEST(Editor, SaveShowsTheSavedLineOnRow25) {
  Install inst;
  auto out = runModule(inst.dir.path, "7U<Enter><F10><Snap>");
  bool seen = false;
  for (const Frame& f : out.shown)
    if (f.row_(25) == utf8(rowAt(1, "Record 7 saved..."))) seen = true;
  EXPECT_TRUE(seen) << "the row-25 line was not shown during the pause";
}

TEST(Editor, TypedTitleAndCodesStoredByteForByte) {
  Install inst;
  // Title "MY FMT"; position 90 = Q (wraps to 1); End, Right: 46 = X;
  // Home on the lower row: 46; Up: 1; Shift+F6 (second Right code): 2 = blank.
  auto out = runModule(inst.dir.path,
                       "7Umy fmt<Enter><CtrlEnd>q<End><Right>x<Home><Snap><Up><Key:89> <F10><Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[0].row, 15);
  EXPECT_EQ(out.frames[0].col, 11);
  std::string expected = defaultFile();
  expected.replace(6 * 102, 102,
                   record("MY FMT    ",
                          "A CCCCDE            CCCEEE CCCCDDDFFFF       "
                          "X                                       BB  Q"));
  EXPECT_EQ(drivers(inst).size(), 7u * 102u);
  EXPECT_EQ(drivers(inst), expected);
  EXPECT_EQ(out.frames[1].row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: MY FMT    ")));
}

TEST(Editor, F10InTheTitleKeepsThePreviousTitle) {
  Install inst;
  auto out = runModule(inst.dir.path, "7UNEWNAME<F10><Snap>");
  EXPECT_EQ(drivers(inst), defaultFile());
  EXPECT_EQ(snap(out).row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: SAMPLE    ")));
}

TEST(Editor, ANavigationKeyInTheTitleTakesTheTypedText) {
  Install inst;
  auto out = runModule(inst.dir.path, "7U<Snap>ab<Left><Snap><F10>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps + 1);
  EXPECT_EQ(out.frames[1].row_(5), utf8(withCursor(
                                       rowAt(4, "Title: AB                                       Record Number: 7 "),
                                       11)));
  std::string expected = defaultFile();
  expected.replace(6 * 102, 10, "AB        ");
  EXPECT_EQ(drivers(inst), expected);
}

TEST(Editor, DownInTheTitleDropsTheTypedText) {
  Install inst;
  auto out = runModule(inst.dir.path, "7Uxyz<Down><Snap><F10>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row_(5), utf8(rowAt(4, "Title: SAMPLE                                   Record Number: 7 ")));
  EXPECT_EQ(f.row, 10);
  EXPECT_EQ(f.col, 11);
  EXPECT_EQ(drivers(inst), defaultFile());
}

TEST(Editor, TenTitleCharactersEndTheEntry) {
  Install inst;
  auto out = runModule(inst.dir.path, "7Uabcdefghij<Snap><F10>");
  const Frame& f = snap(out);
  EXPECT_EQ(f.row, 10);
  EXPECT_EQ(f.col, 11);
  std::string expected = defaultFile();
  expected.replace(6 * 102, 10, "ABCDEFGHIJ");
  EXPECT_EQ(drivers(inst), expected);
}

// ---------------------------------------------------------------------------
// Navigation keys at the edges

struct Move {
  const char* keys;  // typed at code position 1
  int row, col;      // where the cursor waits afterwards
  int beeps;         // beeps the keys gave
};

std::ostream& operator<<(std::ostream& os, const Move& mv) { return os << mv.keys; }

class EditorMoves : public ::testing::TestWithParam<Move> {};

TEST_P(EditorMoves, CursorEndsWhereTheKeysLeadIt) {
  const Move& mv = GetParam();
  Install inst;
  auto out = runModule(inst.dir.path, std::string("7U<Enter><Snap>") + mv.keys + "<Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[0].row, 10);
  EXPECT_EQ(out.frames[0].col, 11);
  EXPECT_EQ(out.frames[1].row, mv.row) << mv.keys;
  EXPECT_EQ(out.frames[1].col, mv.col) << mv.keys;
  EXPECT_EQ(out.frames[1].beeps - out.frames[0].beeps, mv.beeps) << mv.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EditorMoves,
    ::testing::Values(
        Move{"<Left>", 10, 11, 1},                   // Left at 1
        Move{"<End>", 10, 55, 0},                    // 45
        Move{"<End><Right>", 15, 11, 0},             // 45 -> 46
        Move{"<End><Right><Left>", 10, 55, 0},       // 46 -> 45
        Move{"<CtrlEnd>", 15, 55, 0},                // 90
        Move{"<CtrlEnd><Right>", 15, 55, 1},         // Right at 90
        Move{"<CtrlEnd><Down>", 15, 55, 1},          // Down on the lower row
        Move{"<CtrlEnd><Up>", 10, 55, 0},            // 90 -> 45
        Move{"<Right><Down>", 15, 12, 0},            // 2 -> 47
        Move{"<End><Down><Home>", 15, 11, 0},        // Home on the lower row
        Move{"<Down><End>", 15, 55, 0},              // End on the lower row
        Move{"<Right><Right><Home>", 10, 11, 0},     // Home on the upper row
        Move{"<CtrlEnd><CtrlHome>", 10, 11, 0},      // Ctrl+Home
        Move{"<Up>", 5, 11, 0},                      // upper row: back to the title
        Move{"<Up><Up><Left><CtrlEnd>", 5, 11, 3},   // other keys in the title beep
        Move{"<Up><Down>", 10, 11, 0},               // Down from the title: position 1
        Move{"<Up><Enter>", 10, 11, 0},              // Enter in the title: position 1
        Move{"<CtrlEnd>x", 10, 11, 0},               // a code on 90 wraps to 1
        Move{"<CtrlEnd> ", 10, 11, 0},               // so does a blank
        Move{"<Right><Right><Enter>", 10, 11, 0},    // Enter: position 1
        Move{"ab", 10, 13, 0},                       // codes move on
        Move{"1", 10, 11, 1},                        // a digit beeps and stays
        Move{"<Key:59>", 10, 11, 1},                 // F1 is no navigation key
        // The second code of each navigation key.
        Move{"<Key:86>", 15, 11, 0},                 // Shift+F3: Down
        Move{"<Key:86><Key:84>", 10, 11, 0},         // Shift+F1: Up
        Move{"<Key:84>", 5, 11, 0},                  // Shift+F1 on the upper row
        Move{"<Key:89><Key:89><Key:88>", 10, 12, 0}, // Shift+F6 / Shift+F5
        Move{"<Key:91>", 10, 55, 0},                 // Shift+F8: End
        Move{"<Key:91><Key:90>", 10, 11, 0},         // Shift+F7: Home
        Move{"<Key:101>", 15, 55, 0},                // Ctrl+F8: Ctrl+End
        Move{"<Key:101><Key:100>", 10, 11, 0}        // Ctrl+F7: Ctrl+Home
        ),
    [](const auto& p) {
      std::string name;
      for (const char* c = p.param.keys; *c; ++c)
        if (*c == ' ') name += "Blank";
        else if ((*c >= '0' && *c <= '9') || ((*c | 32) >= 'a' && (*c | 32) <= 'z')) name += *c;
      return name;
    });

// ---------------------------------------------------------------------------
// Esc keeps the edit in memory only

TEST(Editor, EscKeepsTheFileAndShowsTheEditedTitle) {
  Install inst;
  auto out = runModule(inst.dir.path, "7Unewt<Enter>zz<Esc><Snap><Esc><Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_EQ(drivers(inst), defaultFile());
  EXPECT_EQ(out.frames[0].row_(11),
            utf8(framed("Record Count = 7 , Current Record = 7 , Title: NEWT      ")));
  // The typed title is held as typed; only the stored record is padded.
  EXPECT_EQ(out.frames[1].row_(11),
            utf8(framed("(Current FDRIVERS.KLG format = 7 , Title: NEWT)")));
}

TEST(Editor, TitleTakenOnANavigationKeyIsHeldAsTyped) {
  Install inst;
  auto out = runModule(inst.dir.path, "7Uab<Left><Esc><Esc><Snap>");
  EXPECT_EQ(snap(out).row_(11), utf8(framed("(Current FDRIVERS.KLG format = 7 , Title: AB)")));
  EXPECT_EQ(drivers(inst), defaultFile());
}

TEST(Editor, AListingAfterEscUsesTheEditedCodes) {
  Install inst;
  // Format 7 edited to print position 1 only, left with Esc; then a PED
  // listing of record 1 to a numbered output file.
  const std::string listing = "35<Enter>11<Enter>1<Enter><Enter><Enter><Enter><Esc>";
  runModule(inst.dir.path, "7U<Enter>A" + std::string(89, ' ') + "<Esc><Esc>" + listing);
  EXPECT_EQ(drivers(inst), defaultFile());
  const std::string edited = klgtest::readFile(inst.file("PRINTSPC.1"));
  EXPECT_NE(edited.find("\r\nPed#  \r\n"), std::string::npos) << edited;
  EXPECT_EQ(edited.find("First-Name"), std::string::npos) << edited;
  // Without the edit the same listing shows the stored codes.
  runModule(inst.dir.path, listing);
  const std::string stored = klgtest::readFile(inst.file("PRINTSPC.2"));
  EXPECT_NE(stored.find("First-Name"), std::string::npos) << stored;
}

TEST(Editor, UpdateAgainLoadsTheStoredFormat) {
  Install inst;
  auto out = runModule(inst.dir.path, "7U<Enter>zz<Esc>U<Snap>");
  EXPECT_EQ(snap(out).row_(10), utf8(rowAt(11, "ACCCCCDE            CCCEEE CCCCDDDFFFF       ")));
}

TEST(Editor, FormatAboveTheCountOpensOnTheFormatInMemory) {
  Install inst;
  RunOptions opt;
  // Format 8 is added, then the file loses it behind the module's back and
  // "V" recounts: the current format 8 is above the count of 7.
  opt.beforeKey = [&](int n) {
    if (n == 3) klgtest::writeFile(inst.file("FDRIVERS.KLG"), defaultFile());
  };
  auto out = runModule(inst.dir.path, "7AVU<Snap><Enter><Snap>", opt);
  ASSERT_GE(out.frames.size(), 2u);
  bool message = false;
  for (const auto& line : out.frames[0].lines)
    if (line.find("Record not yet in file. Press <Enter> ") != std::string::npos) message = true;
  EXPECT_TRUE(message);
  EXPECT_EQ(out.frames[1].row_(5), utf8(withCursor(
                                       rowAt(4, "Title: UNASSIGNED                               Record Number: 8 "),
                                       11)));
}

// ---------------------------------------------------------------------------
// Print formats

// Legend lines of our own in the catalogue file: "9n " in front and a
// closing character behind are not part of the entry.
void ownLegend(const Install& inst) {
  const char* legend[8] = {"Pos 1234567890", "    Tens", "    ----", "Legend four",
                           "Legend five", "Legend six", "Legend seven", "Legend eight"};
  for (int k = 0; k < 8; ++k)
    inst.setLine("KLGSPCFT.KLG", 91 + k, std::to_string(91 + k) + " " + legend[k] + "|");
}

const std::string kLegendBlock =
    "Pos 1234567890\r\n    Tens\r\n    ----\r\nLegend four\r\nLegend five\r\nLegend six\r\n"
    "Legend seven\r\nLegend eight\r\n    ----\r\n    Tens\r\nPos 1234567890\r\n\r\n";

std::string heading(int current) {
  return "\r\n\r\nListing of Kinship Ledger FDRIVERS.KLG file, as of 12-22-2026, "
         "Current Field Driver Format = " + std::to_string(current) + " \r\n\r\n";
}

std::string formatLine(int n, const std::string& title, const std::string& codes) {
  return (n < 10 ? " " : "") + std::to_string(n) + " " + title + " " + codes + "\r\n";
}

TEST(PrintFormats, AllFormatsWithTheLegendToThePrinter) {
  Install inst;
  ownLegend(inst);
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  auto out = runModule(inst.dir.path, "7P<Enter><Snap><Enter><Snap>", opt);
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[0].row_(1), utf8(withCursor(rowAt(1, "Press <Enter> to Begin or <Esc> to Exit "), 41)));
  EXPECT_EQ(out.frames[1].row_(9), utf8(framed("Field Drivers File Menu")));
  // Compressed on, mode 2 off, mode 3 off, 66 lines; at the end one page eject.
  std::string expected = "\x0f\x1bH\x1b" "F\x1b" "2\x1b" "CB" + heading(7) + kLegendBlock;
  for (int n = 1; n <= 7; ++n) expected += formatLine(n, kTitles[n - 1], kCodes[n - 1]);
  expected += "\f";
  EXPECT_EQ(klgtest::readFile(opt.lpt1), expected);
}

TEST(PrintFormats, EscBeforeTheBeginPrintsNothing) {
  Install inst;
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  auto out = runModule(inst.dir.path, "7P<Enter><Esc><Snap>", opt);
  EXPECT_EQ(snap(out).row_(9), utf8(framed("Field Drivers File Menu")));
  EXPECT_EQ(klgtest::readFile(opt.lpt1), "");
}

TEST(PrintFormats, StopsAtTheFirstNulTitleAndAfter20) {
  Install inst;
  ownLegend(inst);
  const std::string blank(90, ' ');
  std::string file = defaultFile();
  for (int n = 8; n <= 22; ++n) file += record("FORMAT " + std::to_string(n) + (n < 10 ? "  " : " "), blank);
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), file);
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  runModule(inst.dir.path, "7P<Enter><Enter>", opt);
  std::string expected = "\x0f\x1bH\x1b" "F\x1b" "2\x1b" "CB" + heading(7) + kLegendBlock;
  for (int n = 1; n <= 7; ++n) expected += formatLine(n, kTitles[n - 1], kCodes[n - 1]);
  for (int n = 8; n <= 20; ++n)
    expected += formatLine(n, "FORMAT " + std::to_string(n) + (n < 10 ? "  " : " "), blank);
  expected += "\f";
  EXPECT_EQ(klgtest::readFile(opt.lpt1), expected);

  // A record whose title starts with NUL ends the list although more follow.
  std::string holed = defaultFile() + std::string(102, '\0') + record("LATER     ", blank);
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), holed);
  klgtest::writeFile(opt.lpt1, "");
  runModule(inst.dir.path, "7P<Enter><Enter>", opt);
  expected = "\x0f\x1bH\x1b" "F\x1b" "2\x1b" "CB" + heading(7) + kLegendBlock;
  for (int n = 1; n <= 7; ++n) expected += formatLine(n, kTitles[n - 1], kCodes[n - 1]);
  expected += "\f";
  EXPECT_EQ(klgtest::readFile(opt.lpt1), expected);
}

struct Preset {
  const char* line18;        // printer 1: "N" when compressed and mode 3 do not mix
  const char* startCodes;    // what the second printout begins with
};

class PrintPresets : public ::testing::TestWithParam<Preset> {};

TEST_P(PrintPresets, Mode3OffOnlyWhereItCannotMixWithCompressed) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 18, GetParam().line18);
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  // First printout: compressed off, mode 3 on. The second one gets the presets.
  runModule(inst.dir.path, "7P13<Enter><Enter>P<Enter><Enter>", opt);
  const std::string text = klgtest::readFile(opt.lpt1);
  const std::string first = "\x12\x1bH\x1b" "E\x1b" "2\x1b" "CB";
  ASSERT_EQ(text.substr(0, first.size()), first);
  size_t second = text.find('\f') + 1;
  EXPECT_EQ(text.substr(second, std::string(GetParam().startCodes).size()), GetParam().startCodes);
}

INSTANTIATE_TEST_SUITE_P(Line18, PrintPresets,
                         ::testing::Values(Preset{"N", "\x0f\x1bH\x1b" "F\x1b" "2\x1b" "CB\r\n"},
                                           Preset{"Y", "\x0f\x1bH\x1b" "E\x1b" "2\x1b" "CB\r\n"}),
                         [](const auto& p) { return std::string("Line18Is") + p.param.line18; });

TEST(PrintFormats, ToTheScreenEndsWithPressEnter) {
  Install inst;
  ownLegend(inst);
  auto out = runModule(inst.dir.path, "7P8<Enter><Enter><Snap><Enter><Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  const Frame& f = out.frames[0];
  EXPECT_EQ(f.row_(f.row), utf8(withCursor(rowAt(1, "Press <Enter> "), 15)));
  EXPECT_EQ(f.row_(f.row - 1), utf8(rowAt(1, "")));
  bool last = false;
  for (int r = 1; r < f.row; ++r)
    if (f.row_(r).rfind(" 7 SAMPLE     ACCCCCDE", 0) == 0) last = true;
  EXPECT_TRUE(last);
  EXPECT_EQ(out.frames[1].row_(9), utf8(framed("Field Drivers File Menu")));
  EXPECT_FALSE(klgtest::exists(inst.file("LPT1.PRN")));
}

// ---------------------------------------------------------------------------
// The module state behind the screens

using DirectModule = klgtest::StartedModule;

TEST(EditorState, EscLeavesTheEditedCodesInMemoryForListings) {
  Install inst;
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), defaultFile());
  DirectModule d(inst, "U<Enter>zq<Right> <Esc><Esc>");
  d.run(klg::fieldDriverMenu);
  EXPECT_EQ(d.m->fmt.current, 7);
  EXPECT_EQ(d.m->fmt.codes[1], "Z");
  EXPECT_EQ(d.m->fmt.codes[2], "Q");
  EXPECT_EQ(d.m->fmt.codes[3], "C");  // passed over with Right
  EXPECT_EQ(d.m->fmt.codes[4], " ");
  EXPECT_EQ(d.m->fmt.codes[5], "C");
  EXPECT_EQ(d.m->fmt.title, "SAMPLE    ");
  EXPECT_FALSE(d.m->key.navigationKeys);
  EXPECT_EQ(drivers(inst), defaultFile());
}

TEST(EditorState, NavigationKeysOffAgainWhenTheEditorIsLeftByAnException) {
  Install inst;
  // The script ends while the title entry waits; the editor is left by the
  // exception, and the keys must not stay with the rest of the module.
  DirectModule d(inst, "U");
  bool unwound = false;
  d.run([&](klg::Module& m) {
    EXPECT_FALSE(m.key.navigationKeys);
    try {
      klg::fieldDriverMenu(m);
    } catch (const klg::ScriptEnded&) {
      unwound = true;
      throw;
    }
  });
  EXPECT_TRUE(unwound);
  EXPECT_EQ(d.m->screen().row, 5);  // it did wait in the title entry
  EXPECT_EQ(d.m->screen().col, 11);
  EXPECT_FALSE(d.m->key.navigationKeys);
}

TEST(EditorState, ProtectedMessageInReverseColours) {
  Install inst;
  DirectModule d(inst, "S2<Enter>U<Snap>");
  klg::Screen* shown = nullptr;
  d.run([&](klg::Module& m) {
    try {
      klg::fieldDriverMenu(m);
    } catch (const klg::ScriptEnded&) {
      shown = &m.screen();
      throw;
    }
  });
  ASSERT_NE(shown, nullptr);
  const klg::Cell& c = shown->at(22, 12);
  EXPECT_EQ(c.ch, 'T');
  EXPECT_EQ(c.fg, d.m->cfg.background);
  EXPECT_EQ(c.bg, d.m->cfg.foreground);
}

TEST(EditorState, ChangeDefaultSetsTheDirtyFlagOnly) {
  Install inst;
  DirectModule d(inst, "C5<Enter><Esc>");
  EXPECT_FALSE(d.m->cfg.programInfoDirty);
  d.run(klg::fieldDriverMenu);
  EXPECT_EQ(d.m->cfg.defaultFormat, 5);
  EXPECT_TRUE(d.m->cfg.programInfoDirty);
  EXPECT_EQ(d.m->fmt.current, 7);
}

}  // namespace
