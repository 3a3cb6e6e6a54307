// The surname index: its menu, the range prompts, the index lines written to
// the .SUR file, a printer and the screen, and the drive redirection, run end
// to end on sample installations.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/module.h"
#include "app/startup.h"
#include "drivers/formats.h"
#include "platform/clock.h"
#include "platform/screen/console.h"
#include "platform/cp437.h"
#include "platform/screen/keyscript.h"
#include "platform/programstart.h"
#include "platform/screen/scripted.h"
#include "faults/faults_support.h"
#include "support/e2e.h"
#include "surname/surname.h"

using klgtest::Frame;
using klgtest::Install;
using klgtest::RunOptions;
using klgtest::runModule;

namespace {

// Index lines of the 60-person sample, written by hand from its records.
const std::string kSel1[11] = {
    "",
    "DAVIS          Frederick    Jean       08-15-1796     1P    1G    1A    0F    0M",
    "WEBER          Martha       Louise                    2P    3G    1A    0F    0M",
    "DAVIS          Edward       Marie      06-01-1818     3P    0G    0A    1F    2M",
    "",  // record 4 is empty
    "DAVIS          Daniel       Lee        12-08-1819     5P    5G    2A    1F    2M",
    "DAVIS          Louisa       Louise     11-28-1821     6P    8G    3A    1F    2M",
    "DAVIS          Anna         Edward     08-18-1823     7P   10G    4A    1F    2M",
    "DAVIS          Margaret     Ann        01-03-1825     8P   12G    6A    1F    2M",
    "LARSEN         Clara        May        ABT 1819       9P    6G    2A    0F    0M",
    "DAVIS          Joseph       Ray        03-02-1845    10P   13G    7A    5F    9M",
};
// The slots are record numbers, with slot 0 unused and slot 4 blank for the empty record. Against
// kSel1, the user field in columns 33 to 46 takes the place of the middle name and birth date;
// from column 51 on the two forms agree.
const std::string kSel2[6] = {
    "",
    "DAVIS          Frederick        Merchant              1P    1G    1A    0F    0M",
    "WEBER          Martha           Miner                 2P    3G    1A    0F    0M",
    "DAVIS          Edward           Seamstress            3P    0G    0A    1F    2M",
    "",
    "DAVIS          Daniel           Seamstress            5P    5G    2A    1F    2M",
};

// The index line of person 60, the last of the sample.
const std::string kLastPerson =
    "HARRIS         Harriet                 02-10-1886    60P    0G    0A   57F   15M";

const std::string kCrLf = "\r\n";

// Joins index lines as the file holds them, 82 bytes each with the line end. The width check
// guards the hand-written tables: asking for an unused slot such as record 4 fails here and not in
// a puzzling file comparison.
std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) {
    EXPECT_EQ(l.size(), 80u) << l;
    out += l + kCrLf;
  }
  return out;
}

// The numbers are record numbers and their order is kept, so a test can also state an order that
// is not ascending.
std::string sel1(std::initializer_list<int> ns) {
  std::vector<std::string> v;
  for (int n : ns) v.push_back(kSel1[n]);
  return lines(v);
}

// Expected rows are put together in CP437, where a column is one byte, and converted last. After
// conversion a frame character takes three bytes, and padding or setting a column by index would
// go wrong.
std::string utf8(const std::string& cp437) { return klg::cp437ToUtf8(cp437); }

// Columns count from 1, so text at column 5 follows four blanks. The row is filled or cut to 80.
std::string rowAt(int col, const std::string& text) {
  std::string r(static_cast<size_t>(col - 1), ' ');
  r += text;
  r.resize(80, ' ');
  return r;
}

// The double vertical bars of the menu box stand in columns 2 and 79, which are indexes 1 and 78.
std::string framed(const std::string& textAt5) {
  std::string r = rowAt(5, textAt5);
  r[1] = '\xBA';
  r[78] = '\xBA';
  return r;
}

// The screen log shows the cursor as an underscore in its cell, replacing what stands there. The
// column counts from 1, and the row must still be CP437.
std::string withCursor(std::string row, int col) {
  row[static_cast<size_t>(col - 1)] = '_';
  return row;
}

// Empties person record n of the installation.
void emptyPerson(const Install& inst, int n) {
  // Records are 218 bytes without separators, so record 7 starts at byte 6 * 218 = 1308. Zeros of
  // the same length go in, which leaves the records behind it in place.
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  ped.replace(static_cast<size_t>(n - 1) * 218, 218, std::string(218, '\0'));
  klgtest::writeFile(inst.file("SAMPLE.PED"), ped);
}

// Positions count from 1 within the record and the low byte comes first. Position 173 of record 2
// is byte 218 + 172 = 390, and -12345 is stored there as C7 CF.
void setInt16(const Install& inst, int record, int pos, int16_t value) {
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  size_t off = static_cast<size_t>(record - 1) * 218 + static_cast<size_t>(pos - 1);
  uint16_t u = static_cast<uint16_t>(value);
  ped[off] = static_cast<char>(u & 0xFF);
  ped[off + 1] = static_cast<char>(u >> 8);
  klgtest::writeFile(inst.file("SAMPLE.PED"), ped);
}

// A missing file reads as empty here, so tests about whether the file was made use exists().
std::string sur(const Install& inst) { return klgtest::readFile(inst.file("SAMPLE.SUR")); }

// Main menu item 1, item 3, output to the .SUR file as a new file.
const std::string kToSur = "135<Enter><Enter>";
// ... and to the printer on LPT1:.
const std::string kToPrinter = "13<Enter>";
// Start and end kept, then the confirmation.
const std::string kWholeRange = "<Enter><Enter><Enter>";

// The start codes of PTRCODE1.KLG for the surname index presets:
// compressed off, mode 2 off, mode 3 off, 66 lines.
const std::string kStartCodes = "\x12\x1bH\x1b" "F\x1b" "2\x1b" "CB";

// Looks for a part of a row, so the text may stand in any column. Rows are UTF-8, which makes no
// difference for the plain ASCII texts searched here.
bool anyRowHas(const Frame& f, const std::string& text) {
  for (const auto& l : f.lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Menu

TEST(SurnameMenu, ScreenWithoutArray) {
  // Without a loaded array item 4 is absent: the Esc line moves up to row 14, the prompt stands on
  // row 16, and row 25 shows no array count.
  Install inst;
  auto out = runModule(inst.dir.path, "1<Snap>");
  const Frame& f = out.frames.at(0);
  EXPECT_EQ(f.row_(9),
            utf8(framed("Surname Index Routine Menu:   (`Include' selection currently = 1 )")));
  EXPECT_EQ(f.row_(11), utf8(framed("1.......Include Middle Name and BIRTHDATE in your Surname Index")));
  EXPECT_EQ(f.row_(12), utf8(framed("2.......Include USER DEFINED PED FIELD in your Surname Index")));
  EXPECT_EQ(f.row_(13), utf8(framed("3.......Print ALL (or a RANGE) of Surnames in SAMPLE database.")));
  EXPECT_EQ(f.row_(14), utf8(framed("Esc.....Return to the SF Module Main Menu")));
  EXPECT_EQ(f.row_(15), utf8(framed("")));
  // The prompt text begins with two blanks at column 5, so the cursor covers a blank and no letter
  // is lost.
  EXPECT_EQ(f.row_(16), utf8(withCursor(framed("  <-----Enter Your Selection "), 5)));
  EXPECT_EQ(f.row_(25), utf8(rowAt(1, "")));
  EXPECT_EQ(f.row, 16);
  EXPECT_EQ(f.col, 5);
}

TEST(SurnameMenu, IncludeItemsRedrawWithoutPrinting) {
  Install inst;
  // The first 1 opens the surname menu from the main menu; the 2 and the second 1 are choices
  // within it. Both only change the number in the heading.
  auto out = runModule(inst.dir.path, "12<Snap>1<Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_EQ(out.frames[0].row_(9),
            utf8(framed("Surname Index Routine Menu:   (`Include' selection currently = 2 )")));
  EXPECT_EQ(out.frames[1].row_(9),
            utf8(framed("Surname Index Routine Menu:   (`Include' selection currently = 1 )")));
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps);
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
  EXPECT_FALSE(klgtest::exists(inst.file("LPT1.PRN")));
}

TEST(SurnameMenu, LogidDatabaseStartsWithSelection2) {
  Install inst;
  inst.setLine("SAMPLE.DBI", 35, "LOGID");
  auto out = runModule(inst.dir.path, "1<Snap>");
  EXPECT_EQ(out.frames.at(0).row_(9),
            utf8(framed("Surname Index Routine Menu:   (`Include' selection currently = 2 )")));
}

TEST(SurnameMenu, ChoicesOutsideTheMenuBeep) {
  Install inst;
  // 4 without an array, 5, 0, a letter and Enter: each beeps on the same row.
  auto out = runModule(inst.dir.path, "1<Snap>4<Snap>5x0<Enter><Snap><Esc><Snap>");
  ASSERT_GE(out.frames.size(), 4u);
  // The beep count runs on through the whole session, so differences are compared: 4 adds one,
  // then 5, x, 0 and Enter add four more, which makes 5 against the first frame.
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps + 1);
  EXPECT_EQ(out.frames[2].beeps, out.frames[0].beeps + 5);
  EXPECT_EQ(out.frames[2].row, 16);
  EXPECT_EQ(out.frames[2].col, 5);
  EXPECT_EQ(out.frames[2].row_(9), out.frames[0].row_(9));
  EXPECT_EQ(out.frames[3].row_(9), utf8(framed("Special Features Module Main Menu:")));
}

TEST(SurnameMenu, ArrayIndicatorAndItem4WithALoadedArray) {
  Install inst;
  // PED numbers 5, 2, 70, 4, 9: the load offer at start-up loads all five.
  klgtest::writeFile(inst.file("SAMPLE.ARR"), std::string("\x05\x00\x02\x00\x46\x00\x04\x00\x09\x00", 10));
  // L accepts the load offer at start-up, then 1 opens the menu. The entries are two bytes each,
  // low byte first, so 46 00 is 70.
  auto out = runModule(inst.dir.path, "L1<Snap>");
  const Frame& f = out.frames.at(0);
  EXPECT_EQ(f.row_(14), utf8(framed("4.......Print Surnames from current ARRAY")));
  EXPECT_EQ(f.row_(15), utf8(framed("Esc.....Return to the SF Module Main Menu")));
  // Item 4 takes one more row, which moves the Esc line to 15 and the prompt from row 16 to 17.
  EXPECT_EQ(f.row, 17);
  // All five entries count here, also 70, which is above the 60 persons, and 4, whose record is
  // empty. They are passed over only when the lines are written.
  EXPECT_EQ(f.row_(25), utf8(rowAt(50, "Array ( 5 )")));
}

// ---------------------------------------------------------------------------
// The .SUR file

TEST(SurFile, Selection1ForARangeWithEmptyRecords) {
  Install inst;
  emptyPerson(inst, 7);  // record 4 is empty in the sample already
  auto out = runModule(inst.dir.path, kToSur + "<Enter>10<Enter><Enter><Snap>");
  // Enter keeps the start at 1 and 10 is typed as the end. Records 4 and 7 give no line at all,
  // not a blank one, so ten records make eight lines.
  EXPECT_EQ(sur(inst), sel1({1, 2, 3, 5, 6, 8, 9, 10}));
  EXPECT_EQ(sur(inst).size(), 8u * 82u);
  // Back on the main menu after the run.
  EXPECT_EQ(out.frames.at(0).row_(9), utf8(framed("Special Features Module Main Menu:")));
}

TEST(SurFile, Selection2) {
  Install inst;
  // substr(1) drops the leading 1 of kToSur, so the keys are 1235<Enter><Enter>: menu, selection
  // 2, print, output to the .SUR file.
  runModule(inst.dir.path, "12" + kToSur.substr(1) + "<Enter>5<Enter><Enter>");
  EXPECT_EQ(sur(inst), lines({kSel2[1], kSel2[2], kSel2[3], kSel2[5]}));
}

TEST(SurFile, WholeFileHasOneLinePerPersonAndNothingElse) {
  Install inst;
  runModule(inst.dir.path, kToSur + kWholeRange);
  const std::string text = sur(inst);
  ASSERT_EQ(text.size(), 57u * 82u);  // 60 records, 4, 31 and 50 empty
  EXPECT_EQ(text.substr(0, 9 * 82), sel1({1, 2, 3, 5, 6, 7, 8, 9, 10}));
  // Page ejects and printer codes belong to printed output; neither may get into the file.
  EXPECT_EQ(text.find('\x0c'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  std::vector<int> numbers;
  for (size_t off = 0; off < text.size(); off += 82) {
    EXPECT_EQ(text.substr(off + 80, 2), kCrLf);
    // Offset 55 is column 56, straight after the five number columns at offsets 50 to 54. stoi
    // skips the blanks that pad a short number.
    EXPECT_EQ(text[off + 55], 'P');
    numbers.push_back(std::stoi(text.substr(off + 50, 5)));
  }
  std::vector<int> expected;
  for (int n = 1; n <= 60; ++n)
    if (n != 4 && n != 31 && n != 50) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
  // The 57th and last line starts at 56 * 82.
  EXPECT_EQ(text.substr(56 * 82), kLastPerson + kCrLf);
}

TEST(SurFile, AppendAddsToTheEndAndANewFileReplaces) {
  Install inst;
  const std::string old = kSel1[10] + kCrLf;
  klgtest::writeFile(inst.file("SAMPLE.SUR"), old);
  // Esc first: the start-up offers to build the array from the .SUR file.
  runModule(inst.dir.path, "<Esc>135<Enter>A<Enter>2<Enter><Enter>");
  // A at the question keeps the old line for person 10 in front, and the new lines for 1 and 2
  // follow it, not sorted in.
  EXPECT_EQ(sur(inst), old + sel1({1, 2}));
  runModule(inst.dir.path, "<Esc>135<Enter><Enter>3<Enter>3<Enter><Enter>");
  // The file held three lines by now. Enter at the question starts it anew, so only person 3 is
  // left.
  EXPECT_EQ(sur(inst), sel1({3}));
}

TEST(SurFile, AppendQuestionRefusesOtherKeys) {
  Install inst;
  auto out = runModule(inst.dir.path, "135<Enter><Snap>x<Snap><Enter>1<Enter>1<Enter><Enter>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_TRUE(anyRowHas(out.frames[0],
                        "    Press A to append to end of existing SUR file, <Enter> to write new one "));
  // The x costs one beep and the question stays open; the Enter after it still answers it and the
  // run goes on.
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps + 1);
  EXPECT_EQ(sur(inst), sel1({1}));
}

TEST(SurFile, NumbersBelowMinus9999KeepTheColumns) {
  Install inst;
  setInt16(inst, 2, 173, -12345);  // father
  setInt16(inst, 2, 175, -1);      // mother
  setInt16(inst, 2, 177, 32767);   // group
  setInt16(inst, 2, 179, -9999);   // address
  // The record stores father, mother, group and address in that order, while the line prints
  // group, address, father and mother. -9999 just fills five columns; -12345 would need six and
  // becomes %2345, so the letters behind the numbers stay in their columns.
  runModule(inst.dir.path, kToSur + "2<Enter>2<Enter><Enter>");
  EXPECT_EQ(sur(inst),
            "WEBER          Martha       Louise                    2P32767G-9999A%2345F   -1M\r\n");
}

TEST(SurFile, EscDuringTheRunEndsAfterTheCurrentLine) {
  Install inst;
  // Poll:Esc is meant for the key check during the run, not for a prompt. The line of person 1 is
  // complete by then, and the module goes back to the main menu, not the surname menu.
  auto out = runModule(inst.dir.path, kToSur + "<Enter><Enter><Enter><Poll:Esc><Snap>");
  EXPECT_EQ(sur(inst), sel1({1}));
  EXPECT_EQ(out.frames.at(0).row_(9), utf8(framed("Special Features Module Main Menu:")));
}

// ---------------------------------------------------------------------------
// Range prompts

TEST(RangePrompts, MessagesAndCorrectedDefaults) {
  Install inst;
  // The prompt is 56 characters long and starts in column 5, so the cursor waits in column 61.
  // With a two-digit default such as 10 it moves to 62.
  const std::string start1 = "Starting PED Number, <Enter> for  1 , or <Esc> to Abort ";
  auto out = runModule(inst.dir.path,
                       kToPrinter + "<Snap>"          // 0 the starting prompt
                           "70<Enter><Snap>"          // 1 start above the end
                           "10<Enter><Snap>"          // 2 the ending prompt
                           "5<Enter><Snap>"           // 3 end below the start
                           "99<Enter><Snap>"          // 4 end above the persons
                           "<Esc><Snap>"              // 5 back to the starting prompt
                           "-3<Enter><Snap>"          // 6 below 1: the default is 1 again
                           "0<Enter><Snap>"           // 7 0 keeps the start
                           "0<Enter><Snap>");         // 8 0 keeps the end: confirmation
  ASSERT_GE(out.frames.size(), 9u);
  const auto& f = out.frames;
  EXPECT_EQ(f[0].row_(24), utf8(withCursor(rowAt(5, start1), 61)));
  EXPECT_EQ(f[0].row_(23), utf8(rowAt(1, "")));

  // 70 exceeds the 60 persons: a message on row 23, one beep, and the default is still 1, not the
  // refused number.
  EXPECT_EQ(f[1].row_(23), utf8(rowAt(5, "TOO HIGH, CANNOT EXCEED 60 ")));
  EXPECT_EQ(f[1].row_(24), utf8(withCursor(rowAt(5, start1), 61)));
  EXPECT_EQ(f[1].beeps, f[0].beeps + 1);

  const std::string end60 = "Ending PED Number, <Enter> for  60 , or <Esc> ";
  // An accepted number clears the message row before the next prompt is shown.
  EXPECT_EQ(f[2].row_(23), utf8(rowAt(1, "")));
  EXPECT_EQ(f[2].row_(24), utf8(withCursor(rowAt(5, end60), 51)));

  // The end may not lie below the start of 10. The message names that start, and the default stays
  // at 60.
  EXPECT_EQ(f[3].row_(23), utf8(rowAt(5, "CANNOT BE LESS THAN 10 ")));
  EXPECT_EQ(f[3].row_(24), utf8(withCursor(rowAt(5, end60), 51)));
  EXPECT_EQ(f[3].beeps, f[2].beeps + 1);

  EXPECT_EQ(f[4].row_(23), utf8(rowAt(5, "TOO HIGH, CANNOT EXCEED 60 ")));
  EXPECT_EQ(f[4].row_(24), utf8(withCursor(rowAt(5, end60), 51)));
  EXPECT_EQ(f[4].beeps, f[3].beeps + 1);

  // Esc on the ending prompt: row 23 cleared, the start asked again with
  // the start typed before as its default.
  EXPECT_EQ(f[5].row_(23), utf8(rowAt(1, "")));
  EXPECT_EQ(f[5].row_(24), utf8(withCursor(
                               rowAt(5, "Starting PED Number, <Enter> for  10 , or <Esc> to Abort "), 62)));
  EXPECT_EQ(f[5].beeps, f[4].beeps);

  // Unlike a start that is too high, a number below 1 is corrected without a beep; the default
  // goes from 10 back to 1.
  EXPECT_EQ(f[6].row_(24), utf8(withCursor(rowAt(5, start1), 61)));
  EXPECT_EQ(f[6].beeps, f[5].beeps);

  // A typed 0 acts like Enter alone: it takes the default offered and moves on to the next
  // question.
  EXPECT_EQ(f[7].row_(24), utf8(withCursor(rowAt(5, end60), 51)));
  EXPECT_TRUE(anyRowHas(f[8], "Press <Esc> to abort or press <Enter> to begin "));
}

TEST(RangePrompts, TypedRangeBecomesTheNextDefault) {
  Install inst;
  emptyPerson(inst, 7);
  // First run 5 to 8; the second visit offers 5 and 8 and Enter keeps them.
  auto out = runModule(inst.dir.path, "135<Enter><Enter>5<Enter>8<Enter><Enter>"
                                      "13<Enter><Enter><Snap><Enter><Snap><Enter><Enter>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_TRUE(anyRowHas(out.frames[0], "Starting PED Number, <Enter> for  5 , or <Esc> to Abort "));
  EXPECT_TRUE(anyRowHas(out.frames[1], "Ending PED Number, <Enter> for  8 , or <Esc> "));
  // The second run writes a new file, so the lines stand there once, not twice. Its keys leave out
  // the 5, because the choice of the .SUR file is kept between visits.
  EXPECT_EQ(sur(inst), sel1({5, 6, 8}));
}

TEST(RangePrompts, EscOnTheStartReturnsToTheMenuAndKeepsTheOldFile) {
  Install inst;
  // Persons 9 and 10 are outside what a run with default keys would write first, so an overwritten
  // file would be noticed.
  const std::string old = sel1({9, 10});
  klgtest::writeFile(inst.file("SAMPLE.SUR"), old);
  auto out = runModule(inst.dir.path, "<Esc>" + kToSur + "<Esc><Snap>");
  EXPECT_EQ(out.frames.at(0).row_(9),
            utf8(framed("Surname Index Routine Menu:   (`Include' selection currently = 1 )")));
  // A new file was already chosen at the append question, yet the old one must keep its content
  // until the run really begins.
  EXPECT_EQ(sur(inst), old);
}

TEST(RangePrompts, AbortedNewFileLeavesNoFileBehind) {
  Install inst;
  // Here Esc comes at the confirmation, after both range prompts. There was no file before, so not
  // even an empty one may remain.
  runModule(inst.dir.path, kToSur + "<Enter><Enter><Esc><Snap>");
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
}

TEST(Confirmation, OtherKeysBeepAndEscReturnsToTheMenu) {
  Install inst;
  auto out = runModule(inst.dir.path, kToPrinter + "<Enter><Enter><Snap>x<Snap><Esc><Snap>");
  ASSERT_GE(out.frames.size(), 3u);
  EXPECT_TRUE(anyRowHas(out.frames[0], "Press <Esc> to abort or press <Enter> to begin "));
  EXPECT_EQ(out.frames[1].beeps, out.frames[0].beeps + 1);
  // A refused key leaves the cursor where it was, so the confirmation can be answered again in
  // place.
  EXPECT_EQ(out.frames[1].row, out.frames[0].row);
  EXPECT_EQ(out.frames[1].col, out.frames[0].col);
  EXPECT_EQ(out.frames[2].row_(9),
            utf8(framed("Surname Index Routine Menu:   (`Include' selection currently = 1 )")));
  // Nothing may have reached the printer, not even the start codes. A file that was not made
  // passes too, since it reads as empty.
  EXPECT_EQ(klgtest::readFile(inst.file("LPT1.PRN")), "");
}

// ---------------------------------------------------------------------------
// Printer and screen

TEST(Printed, PagesOfTwoBlankLinesAnd61IndexLines) {
  // 200 records with 8 of them empty leave 192 persons, enough for three full pages and a short
  // one.
  Install inst(200);
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  runModule(inst.dir.path, kToPrinter + kWholeRange, opt);
  std::string text = klgtest::readFile(opt.lpt1);
  // The start codes come once, ahead of the first page; they are cut off so that the page offsets
  // below start at 0.
  ASSERT_EQ(text.substr(0, kStartCodes.size()), kStartCodes);
  text = text.substr(kStartCodes.size());
  std::vector<std::string> pages;
  size_t from = 0;
  // Each page is the text up to its form feed. After the loop, from stands behind the last form
  // feed, so comparing it with the size shows that the last page was ejected too and that nothing
  // follows.
  for (size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
    pages.push_back(text.substr(from, ff - from));
  EXPECT_EQ(from, text.size()) << "bytes after the last page eject";
  ASSERT_EQ(pages.size(), 4u);  // 192 persons: 61 + 61 + 61 + 9
  const std::vector<size_t> perPage = {61, 61, 61, 9};
  std::vector<int> numbers;
  for (size_t p = 0; p < pages.size(); ++p) {
    // A page opens with two lines of one blank each, 3 bytes with the line end, so its index lines
    // begin at byte 6.
    ASSERT_EQ(pages[p].substr(0, 6), " \r\n \r\n") << p;
    std::string body = pages[p].substr(6);
    ASSERT_EQ(body.size(), perPage[p] * 82) << p;
    for (size_t off = 0; off < body.size(); off += 82) {
      EXPECT_EQ(body.substr(off + 80, 2), kCrLf);
      numbers.push_back(std::stoi(body.substr(off + 50, 5)));
    }
  }
  std::vector<int> expected;
  for (int n = 1; n <= 200; ++n)
    if (n != 4 && n != 31 && n != 50 && n != 67 && n != 85 && n != 116 && n != 147 && n != 179)
      expected.push_back(n);
  EXPECT_EQ(numbers, expected);
  // The last line of the first page and the first lines of the next pages.
  EXPECT_EQ(pages[0].substr(6 + 60 * 82, 80),
            "HARRIS         Ruth         Edward     07-13-1894    64P    0G    0A   57F   15M");
  // Persons 1 to 64 without 4, 31 and 50 are the 61 lines of page one, so page two starts with 65.
  // By 128 three more records are empty, which makes 122 lines, and page three starts with 129.
  EXPECT_EQ(pages[1].substr(6, 80),
            "HANSEN         Arthur       Edward                   65P   31G   12A    0F    0M");
  EXPECT_EQ(pages[2].substr(6, 80),
            "ANDERSEN       Edward       Marie      08-09-1917   129P    0G    0A  124F   26M");
}

TEST(Printed, EscStillSendsThePageEject) {
  Install inst;
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  runModule(inst.dir.path, kToPrinter + "<Enter><Enter><Enter><Poll:Esc>", opt);
  // The run ends after the first line, but the page it began is still ejected, so the next print
  // job would start on a fresh sheet.
  EXPECT_EQ(klgtest::readFile(opt.lpt1), kStartCodes + " \r\n \r\n" + sel1({1}) + "\f");
}

TEST(Screen, LinesOnTheScreenThenPressEnter) {
  Install inst;
  // Item 8: the display screen; no confirmation is asked.
  auto out = runModule(inst.dir.path, "138<Enter><Enter>3<Enter><Snap><Enter><Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  const Frame& f = out.frames[0];
  // The index lines in their order, blank rows between the last one and the
  // prompt at the cursor.
  auto rowOf = [&](const std::string& text, int from) {
    for (int r = from; r <= 25; ++r)
      if (f.row_(r) == utf8(text)) return r;
    return 0;
  };
  // Each search starts below the row found before, so the lines must appear in order. A line that
  // is not found gives 0, which the assertions after this catch.
  int r1 = rowOf(kSel1[1], 1), r2 = rowOf(kSel1[2], r1 + 1), r3 = rowOf(kSel1[3], r2 + 1);
  ASSERT_GT(r1, 0);
  ASSERT_GT(r2, r1);
  ASSERT_GT(r3, r2);
  EXPECT_EQ(f.row_(f.row), utf8(withCursor(rowAt(1, "Press <Enter>"), 14)));
  // A distance of 3 means at least two blank rows between the last index line and the prompt; the
  // loop below checks that all rows between are blank.
  EXPECT_GE(f.row - r3, 3);
  for (int r = r3 + 1; r < f.row; ++r) EXPECT_EQ(f.row_(r), utf8(rowAt(1, ""))) << r;
  EXPECT_FALSE(anyRowHas(f, "Press <Esc> to abort or press <Enter> to begin "));
  EXPECT_TRUE(anyRowHas(f, "Press the <Esc> key to abort . . ."));
  EXPECT_EQ(out.frames[1].row_(9), utf8(framed("Special Features Module Main Menu:")));
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
}

// ---------------------------------------------------------------------------
// Another drive

TEST(Redirection, SurFileAndDbiCopyGoToTheOtherDrive) {
  Install inst;
  klgtest::TempDir other;
  RunOptions opt;
  // Drive B of the module becomes a second temporary folder, so what goes to the other drive can
  // be told from what stays in the installation.
  opt.drives = {{'B', other.path}};
  const std::string dbi = klgtest::readFile(inst.file("SAMPLE.DBI"));
  // In the output choice, 5 selects the .SUR file and 9 asks for a drive letter. The first Enter
  // after the second snap leaves the choice and the next one answers the append question.
  auto out = runModule(inst.dir.path, "135<Snap>9B<Enter><Snap><Enter><Enter>" "2<Enter>2<Enter><Enter>",
                       opt);
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_TRUE(anyRowHas(out.frames[0], "9.......On/off switch to redirect output file to another drive"));
  EXPECT_TRUE(anyRowHas(out.frames[1], "B:SAMPLE.SUR"));
  EXPECT_EQ(klgtest::readFile(other.file("SAMPLE.SUR")), sel1({2}));
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
  // The copy holds the 60 lines of the database information.
  EXPECT_EQ(klgtest::readFile(other.file("SAMPLE.DBI")), dbi);
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.DBI")), dbi);
}

TEST(Redirection, SwitchedOffAgainWritesTheNormalFileAndNoCopy) {
  Install inst;
  klgtest::TempDir other;
  RunOptions opt;
  opt.drives = {{'B', other.path}};
  // The hook runs before every awaited key, also ahead of the first run's end, so it acts only
  // once both files are on the other drive.
  opt.beforeKey = [&](int) {
    // The copy of the first run is taken away; the second run must not
    // bring it back.
    if (klgtest::exists(other.file("SAMPLE.DBI")) && klgtest::exists(other.file("SAMPLE.SUR")))
      std::remove(other.file("SAMPLE.DBI").c_str());
  };
  // First run to B:, second run: the switches are kept, 9 switches the
  // redirection off.
  runModule(inst.dir.path,
            "1359B<Enter><Enter><Enter>2<Enter>2<Enter><Enter>"
            "139<Enter><Enter>1<Enter>1<Enter><Enter>",
            opt);
  // The second run went to the installation folder, so the file on B still holds the first run's
  // line for person 2.
  EXPECT_EQ(klgtest::readFile(other.file("SAMPLE.SUR")), sel1({2}));
  EXPECT_EQ(sur(inst), sel1({1}));
  EXPECT_FALSE(klgtest::exists(other.file("SAMPLE.DBI")));
}

// ---------------------------------------------------------------------------
// The selection array

TEST(FromArray, EntriesOfAnArrFileInTheirOrder) {
  Install inst;
  // 5, 2, 70 (above the 60 persons), 4 (empty), 9.
  klgtest::writeFile(inst.file("SAMPLE.ARR"), std::string("\x05\x00\x02\x00\x46\x00\x04\x00\x09\x00", 10));
  auto out = runModule(inst.dir.path, "L145<Enter><Enter><Snap><Enter><Snap>");
  ASSERT_GE(out.frames.size(), 2u);
  EXPECT_TRUE(anyRowHas(out.frames[0], "Press <Esc> to abort or press <Enter> to begin "));
  // With item 4 the array names the persons, so no range is asked and the confirmation comes
  // directly after the output questions.
  EXPECT_FALSE(anyRowHas(out.frames[0], "Starting PED Number"));
  // The order of the array is kept, 5 before 2. Numbers 70 and 4 give no line and do not end the
  // run.
  EXPECT_EQ(sur(inst), sel1({5, 2, 9}));
}

// The last person of the database (60) is indexed; the first number past
// it (61) is passed over, though the file holds a record there.
TEST(FromArray, TheLastPersonIsIndexedAndTheNextNumberIsNot) {
  Install inst;
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  ASSERT_EQ(ped.size(), 60u * 218u);
  // The added record is a full copy of record 1, so person 61 would give a proper index line if
  // the file size were taken as the limit. The array asks for 1, 61 and 60, with 61 before the
  // last good entry to show that the run goes on after it.
  klgtest::writeFile(inst.file("SAMPLE.PED"), ped + ped.substr(0, 218));
  klgtest::writeFile(inst.file("SAMPLE.ARR"), std::string("\x01\x00\x3d\x00\x3c\x00", 6));
  runModule(inst.dir.path, "L145<Enter><Enter><Enter>");
  EXPECT_EQ(sur(inst), sel1({1}) + lines({kLastPerson}));
}

TEST(FromArray, SurFileWrittenHereLoadsBackAsTheArray) {
  Install inst;
  klgtest::TempDir capture;
  RunOptions opt;
  opt.lpt1 = capture.file("printer.out");
  // Index 1 to 10 to the .SUR file; leave the main menu and come back
  // (Esc at the exit prompt); the load offer builds the array from the
  // .SUR file; item 4 prints the persons of that array.
  auto out = runModule(inst.dir.path,
                       kToSur + "<Enter>10<Enter><Enter>"
                                "<Esc><Esc>L<Enter>"
                                "1<Snap>4<Enter><Enter>",
                       opt);
  EXPECT_EQ(sur(inst), sel1({1, 2, 3, 5, 6, 7, 8, 9, 10}));
  ASSERT_GE(out.frames.size(), 1u);
  // Persons 1 to 10 without the empty 4 are nine lines, and the array built from them has nine
  // entries.
  EXPECT_EQ(out.frames[0].row_(25), utf8(rowAt(50, "Array ( 9 )")));
  // The first run wrote to the .SUR file, but after leaving the main menu and coming back the
  // output goes to the printer without choosing it again.
  EXPECT_EQ(klgtest::readFile(opt.lpt1),
            kStartCodes + " \r\n \r\n" + sel1({1, 2, 3, 5, 6, 7, 8, 9, 10}) + "\f");
}

// ---------------------------------------------------------------------------
// Index lines and the module state

struct Column {
  long value;
  const char* text;
};

class NumberColumns : public ::testing::TestWithParam<Column> {};

TEST_P(NumberColumns, FiveColumnsAlways) {
  // Five columns are a fixed width, not a least width: the index line relies on it to keep its
  // letters in place.
  EXPECT_EQ(klg::surnameNumberColumns(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, NumberColumns,
                         ::testing::Values(Column{0, "    0"}, Column{7, "    7"},
                                           Column{32767, "32767"}, Column{-1, "   -1"},
                                           Column{-9999, "-9999"}, Column{-10000, "%0000"},
                                           Column{-12345, "%2345"}, Column{-32768, "%2768"},
                                           Column{99999, "99999"}, Column{100000, "%0000"}),
                         [](const auto& p) {
                           return (p.param.value < 0 ? "Minus" : "") + std::to_string(p.param.value < 0 ? -p.param.value : p.param.value);
                         });

// A person record with the given texts and numbers.
std::vector<uint8_t> person(const std::string& last, const std::string& first,
                            const std::string& middle, const std::string& birth,
                            const std::string& user, int16_t grp, int16_t adr, int16_t father,
                            int16_t mother) {
  // The record starts out as blanks, so a part that is not set reads as empty text and not as zero
  // bytes, which is how emptyPerson marks an empty record.
  std::vector<uint8_t> rec(218, ' ');
  // Positions count from 1, as in setInt16. The text is padded or cut to len, so a long one cannot
  // run into the next field.
  auto put = [&](int pos, const std::string& text, size_t len) {
    std::string t = text;
    t.resize(len, ' ');
    for (size_t i = 0; i < len; ++i) rec[static_cast<size_t>(pos - 1) + i] = static_cast<uint8_t>(t[i]);
  };
  // Low byte first: 30000 is 7530 in hex and is stored as 30 75.
  auto num = [&](int pos, int16_t v) {
    uint16_t u = static_cast<uint16_t>(v);
    rec[static_cast<size_t>(pos - 1)] = static_cast<uint8_t>(u & 0xFF);
    rec[static_cast<size_t>(pos)] = static_cast<uint8_t>(u >> 8);
  };
  rec[0] = 'P';
  put(9, first, 12);
  put(21, middle, 10);
  put(31, last, 14);
  put(45, birth, 10);
  put(159, user, 14);
  // The parameters follow the order of the index line, group first, but the record holds father
  // and mother ahead of group and address.
  num(173, father);
  num(175, mother);
  num(177, grp);
  num(179, adr);
  return rec;
}

TEST(IndexLine, AllLinksZero) {
  // The empty middle name and the four-character birth date must leave their columns blank, so
  // that what follows does not move left.
  auto rec = person("O'NEILL", "Mary Ann", "", "1900", "Cook", 0, 0, 0, 0);
  // The person number 42 is passed in by the caller; the record made here holds no number of its
  // own.
  EXPECT_EQ(klg::surnameIndexLine(rec.data(), 42, 1),
            "O'NEILL        Mary Ann                1900          42P    0G    0A    0F    0M");
  EXPECT_EQ(klg::surnameIndexLine(rec.data(), 42, 2),
            "O'NEILL        Mary Ann         Cook                 42P    0G    0A    0F    0M");
}

TEST(IndexLine, FullWidthFieldsAsStored) {
  // With each text at its full length, one blank still separates the texts in selection 1, and the
  // five-digit numbers stand directly against the letter before them. A line that was one column
  // off would show here.
  auto rec = person("ABCDEFGHIJKLMN", "ABCDEFGHIJKL", "ABCDEFGHIJ", "12-31-1999", "ABCDEFGHIJKLMN",
                    30000, 1, 2, 3);
  EXPECT_EQ(klg::surnameIndexLine(rec.data(), 32767, 1),
            "ABCDEFGHIJKLMN ABCDEFGHIJKL ABCDEFGHIJ 12-31-1999 32767P30000G    1A    2F    3M");
  EXPECT_EQ(klg::surnameIndexLine(rec.data(), 32767, 2),
            "ABCDEFGHIJKLMN ABCDEFGHIJKL     ABCDEFGHIJKLMN    32767P30000G    1A    2F    3M");
}

TEST(IndexLine, EveryLinkAndRecordNumberInTheColumnsOfItsLetter) {
  // The line makes its numbers its own way; each must read as the five
  // columns say, at every value a link can hold (each link of the four
  // another) and every record number.
  auto rec = person("X", "Y", "", "", "", 0, 0, 0, 0);
  auto setLink = [&](int pos, long value) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(value));
    rec[static_cast<size_t>(pos - 1)] = static_cast<uint8_t>(u & 0xFF);
    rec[static_cast<size_t>(pos)] = static_cast<uint8_t>(u >> 8);
  };
  auto asStored = [](long value) { return static_cast<long>(static_cast<int16_t>(value)); };
  for (long v = -32768; v <= 32767; ++v) {
    const long group = v, address = asStored(v + 12345), father = asStored(-v - 1), mother = asStored(v ^ 0x2AAA);
    setLink(177, group);
    setLink(179, address);
    setLink(173, father);
    setLink(175, mother);
    const std::string line = klg::surnameIndexLine(rec.data(), 1, 1);
    const std::string expected = "    1P" + klg::surnameNumberColumns(group) + "G" + klg::surnameNumberColumns(address) +
                                 "A" + klg::surnameNumberColumns(father) + "F" + klg::surnameNumberColumns(mother) + "M";
    ASSERT_EQ(line.substr(50), expected) << v;
  }
  setLink(177, 7);
  setLink(179, 8);
  setLink(173, 9);
  setLink(175, 10);
  for (long n = -10001; n <= 100001; ++n) {
    const std::string line = klg::surnameIndexLine(rec.data(), n, 2);
    ASSERT_EQ(line.substr(50), klg::surnameNumberColumns(n) + "P    7G    8A    9F   10M") << n;
  }
}

using DirectModule = klgtest::StartedModule;

TEST(FromArrayState, EntriesOutsideThePersonsAreSkipped) {
  Install inst;
  // run() enters the surname menu directly, so the script has no leading 1 for the main menu: 4 is
  // the array item, 5 the .SUR file.
  DirectModule d(inst, "45<Enter><Enter><Enter>");
  klg::SearchArray& a = d.m->arr;
  const int16_t peds[] = {3, -1, 0, 61, 7, 32767, -32768, 1};
  int16_t n = 0;
  // Array entries count from 1, so n is raised before it is used and slot 0 stays untouched.
  for (int16_t p : peds) a.entry[static_cast<size_t>(++n)] = {p, 1, 1};
  a.count = a.pedCount = n;
  a.kind = klg::ArrayKind::Grp;  // a GRP search left it: the PED column still counts
  d.run(klg::surnameIndexMenu);
  // Of eight entries only 3, 7 and 1 lie in 1 to 60. The refused ones include 0, the first number
  // past the end and both ends of the 16-bit range, and a good entry at the end shows that none of
  // them stops the run.
  EXPECT_EQ(sur(inst), sel1({3, 7, 1}));
}

TEST(FromArrayState, NoItem4WhenTheArrayIsGoneOrEmpty) {
  Install inst;
  DirectModule d(inst, "4<Esc>");
  // Entry and counts are filled in on purpose: the kind alone must be enough to hide item 4.
  d.m->arr.entry[1] = {5, 0, 0};
  d.m->arr.count = 1;
  d.m->arr.pedCount = 1;
  d.m->arr.kind = klg::ArrayKind::None;  // saved and dropped
  // Taken after start-up, so that only beeps of the menu itself are compared. The 4 has to beep
  // once, and Esc leaves the menu.
  long before = d.m->screen().beeps;
  d.run(klg::surnameIndexMenu);
  EXPECT_EQ(d.m->screen().beeps, before + 1);
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
}

TEST(RedirectionState, NormalNamesAfterTheRun) {
  Install inst;
  klgtest::TempDir other;
  RunOptions opt;
  opt.drives = {{'B', other.path}};
  DirectModule d(inst, "359B<Enter><Enter><Enter>1<Enter>1<Enter><Enter>", opt);
  // Noted before the run, because the run sends the database information to the other drive as
  // well and the name must come back unchanged.
  const std::string normalDbi = d.m->cfg.fileNames[klg::kFileDbi];
  d.run(klg::surnameIndexMenu);
  EXPECT_EQ(d.m->cfg.fileNames[klg::kFileDbi], normalDbi);
  EXPECT_FALSE(d.m->cfg.dbiCopyPending);
  EXPECT_EQ(d.m->cfg.fileNames[klg::kFileSur], "B:SAMPLE.SUR");  // until item 9 again
  // Output to a file ends with its channel closed and no printer codes noted as sent; PrinterState
  // below expects the opposite for a printer.
  EXPECT_EQ(d.m->out.printerCodesSent, "0");
  EXPECT_EQ(d.m->out.channel.kind, klg::OutputChannel::Kind::Closed);
  EXPECT_EQ(klgtest::readFile(other.file("SAMPLE.SUR")), sel1({1}));
}

TEST(ProgressState, RecordNumbersAfterTheAbortHint) {
  Install inst;
  // To the .SUR file, records 1 to 5 (4 is empty); the screen keeps what
  // the run showed, as the routine returns without drawing anything else.
  DirectModule d(inst, "35<Enter><Enter><Enter>5<Enter><Enter>");
  d.run(klg::surnameIndexMenu);
  const klg::Screen& s = d.m->screen();
  EXPECT_EQ(klg::screenRowText(s, 20), rowAt(1, "Press <Esc> to abort or press <Enter> to begin "));
  EXPECT_EQ(klg::screenRowText(s, 22), rowAt(1, "Press the <Esc> key to abort . . ."));
  // The numbers appear on one row as the records are indexed, with blanks around them. The empty
  // record 4 gives no number, just as it gives no line in the file.
  EXPECT_EQ(klg::screenRowText(s, 24), rowAt(1, " 1  2  3  5 "));
  EXPECT_EQ(sur(inst), sel1({1, 2, 3, 5}));
}

// The persons of records 1..last that the index shows, in order.
std::vector<int> personsUpTo(const Install& inst, int last) {
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  std::vector<int> shown;
  for (int n = 1; n <= last; ++n) {
    size_t at = static_cast<size_t>(n - 1) * 218;
    if (at < ped.size() && ped[at] != '\0') shown.push_back(n);
  }
  return shown;
}

// What writing the progress numbers one by one would leave on the screen.
void writeProgressOneByOne(klg::Screen& s, const std::vector<int>& persons, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) klg::screenWrite(s, " " + std::to_string(persons[k]) + " ");
}

std::vector<std::string> screenRows(const klg::Screen& s, int last) {
  std::vector<std::string> rows;
  for (int r = 1; r <= last; ++r) rows.push_back(klg::screenRowText(s, r));
  return rows;
}

std::vector<std::string> frameRows(const Frame& f, int last) {
  return std::vector<std::string>(f.lines.begin(), f.lines.begin() + last);
}

TEST(ProgressState, LongRunEndsWithTheScreenOfEveryNumberWrittenInTurn) {
  // Thousands of numbers scroll the screen many times over; the rows left
  // are those of the numbers written one at a time from where the run began.
  Install inst(2400);
  const int last = 2300;
  DirectModule d(inst, "35<Enter><Enter><Enter>" + std::to_string(last) + "<Enter><Enter>");
  d.run(klg::surnameIndexMenu);
  const std::vector<int> persons = personsUpTo(inst, last);
  ASSERT_GT(persons.size(), 2000u);
  klg::Screen expected;
  klg::screenLocate(expected, 24, 1);  // below "Press the <Esc> key to abort . . ."
  writeProgressOneByOne(expected, persons, 0, persons.size());
  EXPECT_EQ(screenRows(d.m->screen(), 24), screenRows(expected, 24));
  EXPECT_EQ(d.m->screen().row, expected.row);
  EXPECT_EQ(d.m->screen().col, expected.col);
  EXPECT_EQ(sur(inst).size(), persons.size() * 82);
}

TEST(ProgressState, APauseShowsEveryNumberUpToItsPerson) {
  // Pauses after persons one apart, a few rows apart and screens apart,
  // and one after another where 4 KB of numbers have come since the last
  // (683 four-digit numbers, six characters each), with no 64 KiB of lines
  // written between (after the 1599th and the 2398th line).
  Install inst(3000);
  const int last = 2900;
  const std::vector<int> persons = personsUpTo(inst, last);
  ASSERT_GT(persons.size(), 2400u);
  std::vector<size_t> pauses = {1, 2, 13, 40, 41, 700, 1610};
  pauses.push_back(1610 + 683);
  pauses.push_back(persons.size());
  std::string keys = "135<Enter><Enter><Enter>" + std::to_string(last) + "<Enter><Enter>";
  for (size_t p = 0, looked = 0; p < pauses.size(); ++p) {
    for (; looked + 1 < pauses[p]; ++looked) keys += "<Poll:x>";
    keys += "<Pause><Snap>x";
    ++looked;
  }
  auto out = runModule(inst.dir.path, keys + "<Esc><Enter>");
  ASSERT_GE(out.frames.size(), pauses.size());
  // The first pause's screen, laid into a screen model, goes on from there.
  klg::Screen expected;
  const Frame& first = out.frames[0];
  for (int r = 1; r <= 25; ++r) {
    std::string row = first.row_(r);
    ASSERT_EQ(row.size(), 80u) << "an ASCII row " << r;
    for (int c = 1; c <= 80; ++c) klg::screenSetCell(expected, r, c, static_cast<uint8_t>(row[static_cast<size_t>(c - 1)]));
  }
  EXPECT_EQ(first.row_(24).substr(0, 3), " 1 ");
  klg::screenLocate(expected, first.row, first.col);
  for (size_t p = 1; p < pauses.size(); ++p) {
    writeProgressOneByOne(expected, persons, pauses[p - 1], pauses[p]);
    const Frame& f = out.frames[p];
    EXPECT_EQ(frameRows(f, 25), screenRows(expected, 25)) << "after person " << persons[pauses[p] - 1];
    EXPECT_EQ(f.row, expected.row);
    EXPECT_EQ(f.col, expected.col);
  }
}

TEST(ProgressState, AFailedWriteIsToldBelowEveryNumberBeforeItsLine) {
  // 200 blocks of 512 bytes: the first 64 KiB of lines go to the file, the
  // next do not; the line that completes them (the 1599th) meets the
  // failure, so that the numbers shown end with the person before it.
  Install inst(3000);
  const int last = 2900;
  const std::vector<int> persons = personsUpTo(inst, last);
  ASSERT_GT(persons.size(), 1600u);
  auto run = faulttest::runInShell(
      inst.dir.path, "135<Enter><Enter><Enter>" + std::to_string(last) + "<Enter><Enter><Snap><Enter>",
      "ulimit -f 200");
  ASSERT_GE(run.frames.size(), 1u);
  const Frame& told = run.frames[0];
  EXPECT_EQ(told.row_(told.row).substr(0, 34), "OUT OF DISK SPACE. Press <Enter> _");
  std::string shown;
  for (int r = 1; r < told.row; ++r) shown += told.row_(r);
  EXPECT_NE(shown.find(" " + std::to_string(persons[1597]) + " "), std::string::npos) << shown;
  EXPECT_EQ(shown.find(" " + std::to_string(persons[1598]) + " "), std::string::npos) << shown;
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
  EXPECT_EQ(faulttest::temporaries(inst.dir.path), std::vector<std::string>{});
}

TEST(PrinterState, ChannelStaysOpenAndCodesSentFlagIsSet) {
  Install inst;
  DirectModule d(inst, "3<Enter><Enter>1<Enter><Enter>");
  d.run(klg::surnameIndexMenu);
  // The flag and the open channel remain after the routine returns, so the state carries over to
  // what is printed next.
  EXPECT_EQ(d.m->out.printerCodesSent, "1");
  EXPECT_EQ(d.m->out.channel.kind, klg::OutputChannel::Kind::Printer);
  // The two blank lines at the top of the page and the single index line for person 1 make 3.
  EXPECT_EQ(d.m->out.pageLine, 3);
}

}  // namespace
