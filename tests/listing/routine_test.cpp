// The record listing routine on the screen: its menu, the range and vector
// screens, the questions before a run.
#include <gtest/gtest.h>

#include "listing/listing.h"
#include "listing/listing_support.h"

namespace {

using namespace listingtest;
using klgtest::Install;
using klgtest::readFile;
using klgtest::row80;
using klgtest::runModule;

void quiet(const Install& inst) {
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "N");
}

TEST(ListingMenu, RowsWithoutAnArray) {
  Install inst;
  auto run = runModule(inst.dir.path, "3<Enter><Snap>");
  const auto& f = run.last();
  EXPECT_EQ(f.row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
  EXPECT_EQ(f.row_(11), row80("    1.......To list a RANGE of PED RECORDS"));
  EXPECT_EQ(f.row_(12), row80("    2.......To list ALL THE PED RECORDS"));
  EXPECT_EQ(f.row_(13), row80("    3.......To specify an ARRAY of up to 50 PED RECORDS"));
  EXPECT_EQ(f.row_(14), row80("    Esc.....Exit Back to SF Main Menu"));
  EXPECT_EQ(f.row_(15), row80(""));
  EXPECT_EQ(f.row_(16).substr(0, 33), "    _ <-----Enter Your Selection ");
  EXPECT_EQ(f.row_(25), row80(""));
}

TEST(ListingMenu, ChoiceFourWithoutAnArrayAndOtherKeys) {
  Install inst;
  auto run = runModule(inst.dir.path, "3<Enter>" "4<Snap>" "x<Snap>" "<Enter><Snap>");
  const auto& f = run.frames[0];
  EXPECT_EQ(f.row_(17), row80("No PED ARRAY to list"));
  EXPECT_EQ(f.row, 16);
  EXPECT_EQ(f.col, 5);
  long beeps = f.beeps;
  EXPECT_EQ(run.frames[1].beeps, beeps + 1) << "a letter beeps";
  EXPECT_EQ(run.frames[2].beeps, beeps + 2) << "Enter beeps";
  EXPECT_EQ(run.frames[2].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
}

TEST(RangeScreen, MessagesForEveryRefusedNumber) {
  Install inst;
  quiet(inst);
  // The first 1 is the menu choice. The lowest number is refused twice (abc, 61) before 5 is
  // taken, then the highest is refused twice (4, 0); each refusal is followed by a snap, which
  // gives frames 0 to 3.
  auto run = runModule(inst.dir.path,
                       "3<Enter>1" "abc<Enter><Snap>" "61<Enter><Snap>" "5<Enter>" "4<Enter><Snap>"
                       "0<Enter><Snap>");
  const auto& zero = run.frames[0];
  EXPECT_EQ(zero.row_(1), row80("    PED LISTING RANGE SELECTION ROUTINE:"));
  EXPECT_EQ(zero.row_(3), row80("    Maximum PED Range is: ( 1 - 60 ) "));
  EXPECT_EQ(zero.row_(5), row80("    Press <Esc> to Exit, or . . ."));
  // Typed in small letters, the text is echoed in capitals, and having no number in it gets the
  // same message as a zero.
  EXPECT_EQ(zero.row_(6), row80("    Enter the lowest PED number in the range to list    ABC"));
  EXPECT_EQ(zero.row_(7), row80(""));
  EXPECT_EQ(zero.row_(8), row80(""));
  EXPECT_EQ(zero.row_(9), row80("ZERO or NEGATIVE NUMBER INVALID "));
  EXPECT_EQ(zero.row_(10), row80(""));
  EXPECT_EQ(zero.row_(11), row80(""));
  EXPECT_EQ(zero.row_(12), row80("    Press <Esc> to Exit, or . . ."));
  EXPECT_EQ(zero.row, 13);
  EXPECT_EQ(zero.row_(13).substr(0, 56), "    Enter the lowest PED number in the range to list    ");
  // A refused lowest number takes seven rows: the prompt moves from row 6 to row 13, so its
  // message moves from row 9 to row 16.
  EXPECT_EQ(run.frames[1].row_(16), row80("TOO HIGH, CANNOT EXCEED 60 "));
  // Lowest 5, then highest 4; the highest is asked again without the
  // "Press <Esc>" line.
  const auto& below = run.frames[2];
  EXPECT_EQ(below.row_(19), row80("    Enter the highest PED number in the range to list   4"));
  EXPECT_EQ(below.row_(22), row80("MUST BE GREATER THAN OR EQUAL TO 5 "));
  EXPECT_EQ(below.row_(23), row80(""));
  EXPECT_EQ(below.row_(24).substr(0, 56),
            "    Enter the highest PED number in the range to list   ");
  EXPECT_EQ(run.frames[3].row_(22), row80("ZERO or NEGATIVE NUMBER INVALID "));
  EXPECT_EQ(run.frames[3].row_(24).substr(0, 56),
            "    Enter the highest PED number in the range to list   ");
  // Three numbers are refused after the first frame (61, 4 and 0), with one beep for each; the
  // accepted 5 adds none.
  EXPECT_EQ(run.frames[3].beeps, run.frames[0].beeps + 3);
}

struct HighCase {
  std::string low, high, message;
};

// With 1 as the lowest number the refusal of the highest is shorter than with 3: TOO HIGH is left
// out.
TEST(RangeScreen, OverLargeRangesByTheirLowestNumber) {
  const HighCase cases[] = {
      {"1", "61", "CANNOT EXCEED 60 "},
      {"3", "61", "TOO HIGH, CANNOT EXCEED 60 "},
      {"1", "999999", "CANNOT EXCEED 60 "},  // six digits: above every maximum
  };
  for (const auto& c : cases) {
    Install inst;
    quiet(inst);
    auto run = runModule(inst.dir.path, "3<Enter>1" + c.low + "<Enter>" + c.high + "<Enter><Snap>");
    // row80 makes the expected text a whole row. Without it the short message would also be found
    // inside TOO HIGH, CANNOT EXCEED 60, and the cases could not tell the two apart.
    EXPECT_TRUE(frameHas(run.last(), row80(c.message))) << c.low << "-" << c.high;
  }
}

TEST(RangeScreen, EscBackToTheMenuAndOneRecordRange) {
  Install inst;
  quiet(inst);
  // In 15<Enter> the 1 chooses the range screen and the 5 is the lowest number. The first <Esc> is
  // thus pressed at the lowest number, the second at the highest, and only the third round
  // completes a range.
  auto run = runModule(inst.dir.path, "3" "5<Enter>" "1<Esc><Snap>" "15<Enter><Esc><Snap>"
                                      "15<Enter>5<Enter><Snap>");
  EXPECT_EQ(run.frames[0].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
  EXPECT_EQ(run.frames[1].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
  // Range 5 to 5 lists one record.
  std::string file = readFile(inst.file("PRINTSPC.1"));
  EXPECT_NE(file.find("\r\n    5         M   Daniel       Lee  "), std::string::npos);
  EXPECT_EQ(file.find("Louisa"), std::string::npos);
}

TEST(RangeScreen, EmptyDatabaseRefusesEveryNumberAndListsNothing) {
  Install inst;
  quiet(inst);
  // Setting this line to 0 makes the maximum of the range screen 0, so that even the number 1 is
  // too high.
  inst.setLine("SAMPLE.DBI", 18, "0");
  // driverFile writes seven standard formats first, so the one passed to it is number 8, the
  // format chosen here. It prints just the record number, which keeps the expected file short.
  inst.setLine("PROGINFO.KLG", 58, "8");
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), driverFile({format("NUMBERS", {{1, 'A'}})}));
  auto run = runModule(inst.dir.path, "3" "5<Enter>" "11<Enter><Snap><Esc>" "2");
  EXPECT_TRUE(frameHas(run.frames[0], row80("TOO HIGH, CANNOT EXCEED 0 ")));
  EXPECT_TRUE(frameHas(run.frames[0], row80("    Maximum PED Range is: ( 1 - 0 ) ")));
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), kCompressedOn + kMode2Off + kMode3Off + k88Lines +
                                                   pageHeading(1, " ") + line({"Ped#  "}) +
                                                   kDash + kEject);
}

TEST(VectorScreen, AddDeleteSortAndUseAsTheGroupArray) {
  Install inst;
  quiet(inst);
  inst.setLine("PROGINFO.KLG", 58, "8");
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), driverFile({format("NUMBERS", {{1, 'A'}})}));
  std::string keys =
      "4" "5<Enter>" "3"                                   // GRP listing to a file, vector
      "12<Enter>" "3<Enter>" "7<Enter>" "12<Enter>" "1<Enter><Esc><Snap>"  // 12 3 7 12 1
      "2" "12<Enter><Snap>" "9<Enter><Esc>"                  // delete 12, then 9 (not there)
      "3<Snap>"                                              // sort
      "4<Enter><Snap>"                                       // use it
      "4";                                                   // list the array
  auto run = runModule(inst.dir.path, keys);
  ASSERT_GE(run.frames.size(), 4u);
  const auto& menu = run.frames[0];
  // The rows of the vector menu are counted back from the cursor row, so the test does not depend
  // on how far down the screen the menu was drawn.
  int r = menu.row;  // the prompt row
  // Numbers are shown in the order typed, the second 12 included, each with a blank on both sides;
  // hence two blanks between neighbours.
  EXPECT_EQ(menu.row_(r - 8), row80(" 12  3  7  12  1 "));
  EXPECT_EQ(menu.row_(r - 6), row80("    1.......To ADD ANOTHER RECORD to the vector"));
  EXPECT_EQ(menu.row_(r - 5), row80("    2.......To DELETE A RECORD from the vector"));
  EXPECT_EQ(menu.row_(r - 4), row80("    3.......To SORT THE VECTOR in record number order"));
  EXPECT_EQ(menu.row_(r - 3), row80("    4.......To STOP LOADING the VECTOR and EXIT to use it"));
  EXPECT_EQ(menu.row_(r - 2), row80("    Esc.....To CLEAR the vector, NOT use it, and START OVER"));
  EXPECT_EQ(menu.row_(r - 1), row80(""));
  // Deleting 12 from 12 3 7 12 1 removes one match, the first, and keeps the order of the rest.
  // The 9 is typed after this snap; the sorted vector below shows that it removed nothing.
  EXPECT_TRUE(frameHas(run.frames[1], row80(" 3  7  12  1 "))) << "the first 12 is gone";
  EXPECT_TRUE(frameHas(run.frames[2], row80(" 1  3  7  12 "))) << "sorted";
  const auto& listing = run.frames[3];
  // With an array in use item 4 takes row 14, which moves the Esc line from row 14 to 15 and the
  // prompt from 16 to 17.
  EXPECT_EQ(listing.row_(14), row80("    4.......To list records IN CURRENT GRP ARRAY"));
  EXPECT_EQ(listing.row_(15), row80("    Esc.....Exit Back to SF Main Menu"));
  EXPECT_EQ(listing.row_(17).substr(0, 33), "    _ <-----Enter Your Selection ");
  EXPECT_EQ(listing.row_(25), row80(std::string(49, ' ') + "Array ( 4 )"));
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")),
            kCompressedOn + kMode2Off + kMode3Off + k88Lines + pageHeading(1, " ") +
                line({"Grp#  "}) + kDash + line({num(1)}) + kDash + line({num(3)}) + kDash +
                line({num(7)}) + kDash + line({num(12)}) + kDash + kEject);
}

TEST(VectorScreen, UsingAVectorReplacesOnlyItsOwnColumn) {
  struct Case {
    int type;
    bool pedOnly;
  };
  // Listing types 3, 4 and 5 work on the PED, GRP and ADR columns of the same array. pedOnly is
  // the flag expected afterwards: false for type 3, true for the two others.
  for (Case c : {Case{3, false}, Case{4, true}, Case{5, true}}) {
    Install inst;
    // The routine is called directly, so the keys start at its own menu: 3 for the vector, 9 3 9
    // with a repeated number, <Esc> to the vector menu, 4 to use it. The last <Esc> leaves the
    // listing menu and lets listingRoutine return.
    Bench b(inst, "3" "9<Enter>3<Enter>9<Enter><Esc>" "4<Enter>" "<Esc>");
    auto& m = b.mod();
    // Entries count from 1. Entries 1 and 4 get a different number in every column, so a value
    // written to the wrong column or past the third entry shows up in the checks.
    m.arr.entry[1] = {21, 22, 23};
    m.arr.entry[4] = {41, 42, 43};
    m.arr.count = m.arr.pedCount = m.arr.grpCount = m.arr.adrCount = 4;
    m.arr.kind = klg::ArrayKind::Adr;
    m.listingType = c.type;
    klg::listingRoutine(m);
    EXPECT_EQ(m.arr.count, 3);
    // The column just loaded has the new count of 3; the counts of the other two drop from 4 to 0,
    // although their numbers stay in the entries.
    EXPECT_EQ(m.arr.pedCount, c.type == 3 ? 3 : 0);
    EXPECT_EQ(m.arr.grpCount, c.type == 4 ? 3 : 0);
    EXPECT_EQ(m.arr.adrCount, c.type == 5 ? 3 : 0);
    EXPECT_EQ(m.arr.kind, klg::ArrayKind::Ped);
    EXPECT_EQ(m.arr.pedOnly, c.pedOnly);
    auto column = [&](int i) {
      const auto& e = m.arr.entry[static_cast<size_t>(i)];
      return c.type == 3 ? e.ped : c.type == 4 ? e.grp : e.adr;
    };
    EXPECT_EQ(column(1), 9);
    EXPECT_EQ(column(2), 3);
    EXPECT_EQ(column(3), 9);
    // The other columns keep what they held; entry 4 is untouched.
    EXPECT_EQ(m.arr.entry[1].ped, c.type == 3 ? 9 : 21);
    EXPECT_EQ(m.arr.entry[1].grp, c.type == 4 ? 9 : 22);
    EXPECT_EQ(m.arr.entry[1].adr, c.type == 5 ? 9 : 23);
    EXPECT_EQ(m.arr.entry[4].ped, 41);
    EXPECT_EQ(m.arr.entry[4].grp, 42);
    EXPECT_EQ(m.arr.entry[4].adr, 43);
  }
}

TEST(VectorScreen, AGroupVectorLeavesNoPersonArray) {
  Install inst;
  quiet(inst);
  auto run = runModule(inst.dir.path, "4<Enter>3" "5<Enter>9<Enter>2<Enter><Esc>4<Enter>"
                                      "<Esc>" "3<Enter><Snap>4<Snap>");
  // Back in the PED listing menu: no item 4, no array count, and 4 is refused.
  EXPECT_EQ(run.frames[0].row_(14), row80("    Esc.....Exit Back to SF Main Menu"));
  EXPECT_EQ(run.frames[0].row_(25), row80(""));
  EXPECT_EQ(run.frames[1].row_(17), row80("No PED ARRAY to list"));
}

TEST(VectorScreen, NeverGrowsBeyondFiftyNumbers) {
  Install inst;
  quiet(inst);
  std::string keys = "3<Enter>3";
  for (int i = 1; i <= 50; ++i) keys += std::to_string(i) + "<Enter>";
  keys += "<Snap>51<Enter>";  // ignored: the vector is full (and 51 is a good number)
  keys += "<Esc>4<Enter><Snap>";
  auto run = runModule(inst.dir.path, keys);
  EXPECT_TRUE(frameHas(run.frames[0], row80("You have reached the limit of the vector, Press <Esc> Now ")));
  // The count is still 50 after the 51 was typed; one more accepted number would show as 51 here.
  EXPECT_EQ(run.frames[1].row_(25), row80(std::string(49, ' ') + "Array ( 50 )"));
  EXPECT_EQ(run.frames[1].row_(14), row80("    4.......To list records IN CURRENT PED ARRAY"));
}

TEST(VectorScreen, RefusedNumbersAndTheWayOut) {
  Install inst;
  quiet(inst);
  auto run = runModule(inst.dir.path,
                       "3<Enter>3" "0<Enter><Snap>" "61<Enter><Snap>" "8<Enter><Esc>"
                       "<Esc>N<Snap>"        // clear? no: the vector menu again
                       "<Esc><Enter><Snap>"  // clear: start over with an empty vector
                       "<Esc><Snap>");       // Esc at the first number: back to the menu
  const auto& zero = run.frames[0];
  EXPECT_EQ(zero.row_(1), row80("    PED VECTOR SELECTION ROUTINE:"));
  EXPECT_EQ(zero.row_(3), row80("    Press <Esc> to exit, or . . ."));
  EXPECT_EQ(zero.row_(4), row80("    Enter the first PED record number in the vector     0"));
  EXPECT_EQ(zero.row_(5), row80(""));
  EXPECT_EQ(zero.row_(6), row80("ZERO or NEGATIVE NUMBER INVALID "));
  EXPECT_EQ(zero.row_(7), row80("    Press <Esc> to exit, or . . ."));
  EXPECT_TRUE(frameHas(run.frames[1], row80("TOO HIGH, CANNOT EXCEED 60 ")));
  EXPECT_TRUE(frameHas(run.frames[2], row80(" 8 ")));
  EXPECT_TRUE(frameHas(run.frames[2], "    Are you sure? (Press <Enter> for Yes, N for No) N"));
  EXPECT_EQ(run.frames[3].row_(1), row80("    PED VECTOR SELECTION ROUTINE:"));
  EXPECT_EQ(run.frames[3].row_(4).substr(0, 56), "    Enter the first PED record number in the vector     ");
  EXPECT_EQ(run.frames[4].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
  EXPECT_EQ(run.frames[4].row_(25), row80("")) << "nothing was made the array";
}

const std::string kFirstQuestion =
    "    Print inactive records?    ( <Enter> for Yes, N for No ) ";
// The two questions have opposite defaults: <Enter> means Yes, print them, at the first and No at
// this one.
const std::string kSecondQuestion =
    "    Print ONLY inactive records? (<Enter> for No, Y for Yes) ";
const std::string kFormatQuestion = "    Press <Enter> to Include Format #, N if Not ";

TEST(Questions, InactiveQuestionsByProgramInformationLine20) {
  struct Shown {
    int row;
    std::string text;  // at the start of that row
  };
  struct Case {
    std::string option;
    std::vector<std::string> answers;
    std::vector<Shown> waits;  // what each wait before the format question shows
  };
  // Option 1 asks nothing, 2 the first question, 3 the second, 4 and 7 both. An N to the first
  // leaves out the second, since with inactive records excluded there is nothing left to restrict.
  const Case cases[] = {
      {"1", {}, {}},
      {"2", {"<Enter>"}, {{2, kFirstQuestion}}},
      // below the listing menu, which stays on the screen
      {"3", {"<Enter>"}, {{18, kSecondQuestion}}},
      {"4", {"<Enter>", "<Enter>"}, {{2, kFirstQuestion}, {4, kSecondQuestion}}},
      {"4", {"N"}, {{2, kFirstQuestion}}},
      {"7", {"<Enter>", "<Enter>"}, {{2, kFirstQuestion}, {4, kSecondQuestion}}},
  };
  for (const auto& c : cases) {
    Install inst;
    inst.setLine("PROGINFO.KLG", 20, c.option);
    inst.setLine("PROGINFO.KLG", 89, "X");
    std::string keys = "3" "5<Enter>" "2";
    // The snap comes before the answer, so each frame shows a question still waiting for its key.
    for (const auto& a : c.answers) keys += "<Snap>" + a;
    // Counting the frames proves that no other question came up: option 4 with two answers gives 2
    // + 3 = 5 frames.
    auto run = runModule(inst.dir.path, keys + "<Snap><Esc><Snap>");
    // the waits, the format question, the menu, the last frame
    ASSERT_EQ(run.frames.size(), c.waits.size() + 3) << "option " << c.option;
    for (size_t i = 0; i < c.waits.size(); ++i) {
      const auto& w = c.waits[i];
      EXPECT_EQ(run.frames[i].row_(w.row).substr(0, w.text.size()), w.text) << c.option;
      EXPECT_EQ(run.frames[i].row, w.row) << c.option;
    }
    if (c.option == "3") {
      EXPECT_EQ(run.frames[0].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
    }
    const auto& format = run.frames[c.waits.size()];
    EXPECT_EQ(format.row_(1).substr(0, kFormatQuestion.size()), kFormatQuestion) << c.option;
    // Esc at the format question goes back to the routine's menu.
    EXPECT_EQ(run.frames[c.waits.size() + 1].row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"))
        << c.option;
  }
}

TEST(Questions, FormatNumberQuestionAndBeginPrompt) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 20, "1");
  // To the printer: the format question (a wrong key beeps), then the
  // begin prompt; Esc there aborts, nothing is printed.
  auto run = runModule(inst.dir.path, "3<Enter>" "2<Snap>x<Snap>N<Snap>q<Snap><Esc><Snap>");
  EXPECT_EQ(run.frames[1].beeps, run.frames[0].beeps + 1);
  const auto& begin = run.frames[2];
  EXPECT_EQ(begin.row_(3), row80("    Press <Enter> to Begin, <Esc> to Abort _"));
  EXPECT_EQ(run.frames[3].beeps, begin.beeps + 1);
  EXPECT_EQ(run.last().row_(9), row80("    SAMPLE.PED RECORD LISTING ROUTINE:"));
  EXPECT_EQ(readFile(inst.file("LPT1.PRN")), "");
}

TEST(Questions, LineEightyNineNamesTheFormatWithoutAsking) {
  for (std::string named : {"Y", "N"}) {
    Install inst;
    inst.setLine("PROGINFO.KLG", 20, "1");
    inst.setLine("PROGINFO.KLG", 89, named);
    runModule(inst.dir.path, "3" "5<Enter>" "11<Enter>1<Enter>");
    std::string file = readFile(inst.file("PRINTSPC.1"));
    std::string heading = "Page: 1 , Format = 7 (SAMPLE    ), File = PED/GRP/ADR\r\n";
    EXPECT_EQ(file.find(heading) != std::string::npos, named == "Y");
    EXPECT_EQ(file.find("Page: 1  \r\n") != std::string::npos, named == "N");
  }
}

}  // namespace
