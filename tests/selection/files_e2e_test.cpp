// The load offer (.SUR build, .ARR load, deletes) and the save offer, run
// end to end on sample installations.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "faults/faults_support.h"
#include "support/e2e.h"

namespace {

using klgtest::Frame;
using klgtest::Install;
using klgtest::row80;

// Frames of a run with the blinking cursor character blanked in the
// cursor cell (all rows checked here are plain ASCII).
std::vector<Frame> run(const Install& inst, const std::string& keys) {
  std::vector<Frame> frames = klgtest::runModule(inst.dir.path, keys).frames;
  for (Frame& f : frames) {
    if (f.row < 1 || f.row > 25) continue;
    std::string& line = f.lines[static_cast<size_t>(f.row - 1)];
    size_t byte = static_cast<size_t>(f.col - 1);
    if (byte < line.size() && line[byte] == '_') line[byte] = ' ';
  }
  return frames;
}

// One index line: 80 characters and CR LF, the PED number field (five
// characters, normally right-aligned) in columns 51-55.
std::string surLine(const std::string& field, char first = 'S') {
  std::string line = std::string(1, first) + "URNAME, Given";
  line.resize(50, ' ');
  line += field;
  line += "P    1G    0A    0F    0M";
  line.resize(80, ' ');
  return line + "\r\n";
}

std::string surNumber(int n) {
  std::string s = std::to_string(n);
  return std::string(5 - s.size(), ' ') + s;
}

std::string le16(std::initializer_list<int> numbers) {
  std::string out;
  for (int n : numbers) {
    auto v = static_cast<uint16_t>(static_cast<int16_t>(n));
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  return out;
}

const std::string kSurOffer1 = "Press L to build ARRAY from existing SAMPLE.SUR file, OR ..";
const std::string kSurOffer2 = "Press D to delete SAMPLE.SUR, <Esc> to Ignore SAMPLE.SUR";
const std::string kArrOffer = "Press L to load SAMPLE.ARR, D to delete it, <Esc> to Ignore it";
const std::string kLoaded = "Array Loaded, Press <Enter> to Continue";
const std::string kExitPrompt = "    Press <Enter> to Exit or <Esc> to Return to SF Module";

std::string recsRow(int recs, int dups) {
  return row80(std::string(39, ' ') + "Recs: " + std::to_string(recs) + " , Dups: " +
               std::to_string(dups) + " ");
}

std::string saveRow25(int count) {
  return row80(std::string(34, ' ') + "Search Array ( " + std::to_string(count) + " )");
}

bool isMainMenu(const Frame& f) {
  return f.row_(9).find("Special Features Module Main Menu:") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Building from the .SUR file

struct BuildCase {
  std::string name;
  std::vector<std::string> fields;  // characters 51-55 of each line
  int recs, dups, count;
  std::string saved;  // the .ARR file after "Y" at the save offer
};

TEST(SurBuild, DuplicatesAndLimits) {
  std::vector<BuildCase> cases = {
      {"neighbouring duplicates",
       {"    5", "    5", "    9", "     ", "   12", "   12", "   12", "    3"},
       8, 3, 5, le16({5, 9, 12, 3})},
      {"a blank first line equals entry 0", {"     ", "    4", "    4", "    6"}, 4, 2, 2,
       le16({4, 6})},
      {"the same number further down", {"    3", "    7", "    3"}, 3, 0, 3, le16({3, 7, 3})},
      {"a number beyond 16 bits ends the build", {"    5", "99999", "    7"}, 1, 0, 1,
       le16({5})},
      {"left-aligned and signed fields", {"8    ", "  -2 ", "  60 "}, 3, 0, 3, le16({8, 60})},
  };
  for (const BuildCase& c : cases) {
    Install inst;
    std::string sur;
    for (const std::string& f : c.fields) sur += surLine(f);
    klgtest::writeFile(inst.file("SAMPLE.SUR"), sur);
    auto frames = run(inst, "<Snap>L<Snap><Enter><Esc><Snap>Y");
    ASSERT_GE(frames.size(), 3u) << c.name;
    EXPECT_EQ(frames[0].row_(1), row80(kSurOffer1)) << c.name;
    EXPECT_EQ(frames[0].row_(2), row80(kSurOffer2)) << c.name;
    EXPECT_EQ(frames[0].row, 2);
    EXPECT_EQ(frames[0].col, 58);
    EXPECT_EQ(frames[1].row_(25), recsRow(c.recs, c.dups)) << c.name;
    EXPECT_EQ(frames[1].row_(15), row80(kLoaded)) << c.name;
    EXPECT_EQ(frames[1].row, 15);
    EXPECT_EQ(frames[2].row_(25), saveRow25(c.count)) << c.name;
    EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), c.saved) << c.name;
  }
}

TEST(SurBuild, EndOfFileMarkEndsTheBuild) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.SUR"), surLine("   11") + surLine("   12") +
                                                  surLine("   13", '\x1a') + surLine("   14"));
  auto frames = run(inst, "L<Snap><Enter><Esc><Snap>Y");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(25), recsRow(2, 0));
  EXPECT_EQ(frames[1].row_(25), saveRow25(2));
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), le16({11, 12}));
}

TEST(SurBuild, MoreThanTwoThousandLinesGiveTwoThousandEntries) {
  Install inst;
  std::string sur;
  for (int n = 1; n <= 2100; ++n) sur += surLine(surNumber(n));
  klgtest::writeFile(inst.file("SAMPLE.SUR"), sur);
  auto frames = run(inst, "L<Snap><Enter><Esc><Snap>Y");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(25), recsRow(2000, 0));
  EXPECT_EQ(frames[1].row_(25), saveRow25(2000));
  // Only the numbers of the database's 60 persons are saved.
  std::string expected;
  for (int n = 1; n <= 60; ++n) expected += le16({n});
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), expected);
}

TEST(SurBuild, AFileThatEndsAtOnceLoadsNothingButSaysLoaded) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.SUR"), surLine("    5", '\x1a'));
  auto frames = run(inst, "L<Snap><Enter><Esc><Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(15), row80(kLoaded));
  EXPECT_EQ(frames[0].row_(25), row80(""));
  // No array: the way out goes straight to the exit prompt.
  EXPECT_EQ(frames[1].row_(1), row80(""));
  EXPECT_EQ(frames[1].row_(25), row80(kExitPrompt));
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.ARR")));
}

TEST(SurBuild, TheBuiltArrayDrivesASearch) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.SUR"),
                     surLine("   57") + surLine("   57") + surLine("    2"));
  auto frames = run(inst, "L<Enter>216<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
  ASSERT_GE(frames.size(), 1u);
  const Frame& f = frames[0];
  int r = 0;
  for (int i = 1; i <= 24; ++i)
    if (f.row_(i).find("Number of records read") == 0) r = i;
  ASSERT_GT(r, 0);
  EXPECT_EQ(f.row_(r), row80("Number of records read                  2 "));
  EXPECT_EQ(f.row_(r + 1), row80("Number of successful matches            2 "));
  // The last match line stands three rows above the counts.
  EXPECT_EQ(f.row_(r - 4).substr(0, 6), "   57 ");
  EXPECT_EQ(f.row_(r - 3).substr(0, 6), "    2 ");
}

TEST(SurBuild, ABlankLineLeavesAnEntryThatTheArrayScanPassesOver) {
  Install inst;
  // Entries 5, 0, 9: the scan reads persons 5 and 9 and counts three entries.
  klgtest::writeFile(inst.file("SAMPLE.SUR"),
                     surLine("    5") + surLine("     ") + surLine("    9"));
  auto frames = run(inst, "L<Snap><Enter>216<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(25), recsRow(3, 0));
  const Frame& f = frames[1];
  int r = 0;
  for (int i = 1; i <= 24; ++i)
    if (f.row_(i).find("Number of records read") == 0) r = i;
  ASSERT_GT(r, 4);
  EXPECT_EQ(f.row_(r - 4),
            row80("    5 Daniel      Lee       DAVIS          5<<-- NE 0"));
  EXPECT_EQ(f.row_(r - 3),
            row80("    9 Clara       May       LARSEN         9<<-- NE 0"));
  EXPECT_EQ(f.row_(r), row80("Number of records read                  3 "));
  EXPECT_EQ(f.row_(r + 1), row80("Number of successful matches            2 "));
}

// ---------------------------------------------------------------------------
// The screens and their keys

TEST(LoadOffer, WrongKeysAndTheDeleteConfirmation) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.SUR"), surLine("    5"));
  klgtest::writeFile(inst.file("SAMPLE.ARR"), le16({5}));
  auto frames = run(inst, "<Snap>Q<Snap>D<Snap>X<Snap>N<Snap>");
  ASSERT_GE(frames.size(), 5u);
  // Q: a beep and the screen again.
  EXPECT_EQ(frames[1].beeps, frames[0].beeps + 1);
  EXPECT_EQ(frames[1].row_(1), row80(kSurOffer1));
  EXPECT_EQ(frames[1].row_(3), row80(""));
  // D asks with a beep; X beeps twice and asks again on the next line.
  EXPECT_EQ(frames[2].beeps, frames[1].beeps + 1);
  EXPECT_EQ(frames[2].row_(3), row80("Are you sure? (Y/N)"));
  EXPECT_EQ(frames[3].beeps, frames[2].beeps + 2);
  EXPECT_EQ(frames[3].row_(3), row80("Are you sure? (Y/N) X"));
  EXPECT_EQ(frames[3].row_(4), row80("Are you sure? (Y/N)"));
  // N: the offer from the start; nothing deleted.
  EXPECT_EQ(frames[4].row_(1), row80(kSurOffer1));
  EXPECT_EQ(frames[4].row_(3), row80(""));
  EXPECT_TRUE(klgtest::exists(inst.file("SAMPLE.SUR")));
  EXPECT_TRUE(klgtest::exists(inst.file("SAMPLE.ARR")));

  // D, Y: the .SUR file is gone and the .ARR offer follows.
  frames = run(inst, "DY<Snap>");
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(1), row80(kArrOffer));
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.SUR")));
  EXPECT_TRUE(klgtest::exists(inst.file("SAMPLE.ARR")));

  // D at the .ARR offer deletes at once; the main menu follows.
  frames = run(inst, "<Snap>D<Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(1), row80(kArrOffer));
  EXPECT_TRUE(isMainMenu(frames[1]));
  EXPECT_FALSE(klgtest::exists(inst.file("SAMPLE.ARR")));
}

TEST(LoadOffer, EscAtTheSurScreenGoesOnToTheArrScreen) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.SUR"), surLine("    5"));
  klgtest::writeFile(inst.file("SAMPLE.ARR"), le16({5}));
  auto frames = run(inst, "<Esc><Snap>Z<Snap><Esc><Snap>");
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].row_(1), row80(kArrOffer));
  EXPECT_EQ(frames[0].row, 1);
  EXPECT_EQ(frames[0].col, 64);
  EXPECT_EQ(frames[1].beeps, frames[0].beeps + 1);
  EXPECT_EQ(frames[1].row_(1), row80(kArrOffer));
  EXPECT_EQ(frames[1].row_(2), row80(""));
  EXPECT_TRUE(isMainMenu(frames[2]));
  EXPECT_TRUE(klgtest::exists(inst.file("SAMPLE.SUR")));
  EXPECT_TRUE(klgtest::exists(inst.file("SAMPLE.ARR")));
}

TEST(LoadOffer, NoFilesNoOffer) {
  Install inst;
  auto frames = run(inst, "<Snap><Esc><Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(isMainMenu(frames[0]));
  // Nothing held: no save offer on the way out.
  EXPECT_EQ(frames[1].row_(25), row80(kExitPrompt));
}

// ---------------------------------------------------------------------------
// Loading from the .ARR file

TEST(ArrLoad, StopsAtTheFirstNumberBelowOneAndServesPedSearchesOnly) {
  Install inst;
  const std::string arr = le16({5, 9, 0, 12});
  klgtest::writeFile(inst.file("SAMPLE.ARR"), arr);
  auto frames = run(inst,
                    "L<Snap>"
                    "21<Enter><Snap><Esc><Esc>"        // PED: the array is offered
                    "2<Enter><Snap><Esc><Esc>"         // GRP: it is not
                    "16<Enter><Enter><Enter>0<Enter>NE<Enter><Snap><Enter><Esc><Esc>"
                    "<Esc><Snap><Enter>");
  ASSERT_GE(frames.size(), 5u);
  // No message after a load from the .ARR file.
  EXPECT_TRUE(isMainMenu(frames[0]));
  EXPECT_EQ(frames[1].row_(18), row80("Search using the current ARRAY?   (<Enter>=Y/N=No)"));
  EXPECT_EQ(frames[2].row_(19), row80("Search Case Blind?              (<Enter>=Yes/N=No)"));
  // The PED search over the array reads persons 5 and 9.
  const Frame& s = frames[3];
  int r = 0;
  for (int i = 1; i <= 24; ++i)
    if (s.row_(i).find("Number of records read") == 0) r = i;
  ASSERT_GT(r, 0);
  EXPECT_EQ(s.row_(r), row80("Number of records read                  2 "));
  EXPECT_EQ(s.row_(r - 4).substr(0, 6), "    5 ");
  EXPECT_EQ(s.row_(r - 3).substr(0, 6), "    9 ");
  // Enter at the save offer keeps the file as it was.
  EXPECT_EQ(frames[4].row_(25), saveRow25(2));
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), arr);
}

TEST(ArrLoad, ALoadedArrayIsNotOfferedForAddressSearches) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.ARR"), le16({5}));
  auto frames = run(inst, "L23<Enter><Snap>");
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(12), row80("Enter starting position (1-235)      (<Enter>=142) 142"));
  EXPECT_EQ(frames[0].row_(13), row80("Search Case Blind?              (<Enter>=Yes/N=No)"));
  EXPECT_EQ(frames[0].row, 13);
}

TEST(ArrLoad, AnEmptyFileLoadsNothing) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.ARR"), "");
  auto frames = run(inst, "L<Snap><Esc><Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(isMainMenu(frames[0]));
  EXPECT_EQ(frames[1].row_(25), row80(kExitPrompt));
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), "");
}

// ---------------------------------------------------------------------------
// Saving

TEST(ArrSave, LeavesOutNumbersOutsideThePedFileAndLoadsBack) {
  Install inst;
  // A GRP search over all groups stores byte 230 of each as the PED number:
  // 0 for the preparer record, comment text (8224, 24864) for comment records.
  auto frames = run(inst, "221<Enter><Enter>x<Enter>NE<Enter><Enter><Esc><Esc><Esc><Snap>Y");
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(1), row80("Save C:SAMPLE.ARR?, (<Enter>=No, Y=Yes)"));
  EXPECT_EQ(frames[0].row_(25), saveRow25(29));
  const std::string expected =
      le16({1, 2, 5, 9, 13, 6, 17, 7, 19, 8, 10, 25, 11, 37, 38, 12, 46, 14, 47, 57, 15});
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), expected);
  EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());

  // The next start offers it; the PED search over it reads all 21.
  frames = run(inst, "<Snap>L216<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].row_(1), row80(kArrOffer));
  const Frame& s = frames[1];
  int r = 0;
  for (int i = 1; i <= 24; ++i)
    if (s.row_(i).find("Number of records read") == 0) r = i;
  ASSERT_GT(r, 0);
  EXPECT_EQ(s.row_(r), row80("Number of records read                  21 "));
  EXPECT_EQ(s.row_(r + 1), row80("Number of successful matches            21 "));
  EXPECT_EQ(s.row_(r - 3).substr(0, 6), "   15 ");
}

TEST(ArrSave, OnlyYSaves) {
  for (const std::string answer : {"<Enter>", "N", "<Esc>", "x"}) {
    Install inst;
    klgtest::writeFile(inst.file("SAMPLE.ARR"), le16({3}));
    auto frames = run(inst, "L<Esc>" + answer + "<Snap>");
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].row_(25), row80(kExitPrompt)) << answer;
    EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), le16({3})) << answer;
  }
}

TEST(ArrSave, SavingDropsTheArraySoTheOfferComesBack) {
  Install inst;
  klgtest::writeFile(inst.file("SAMPLE.ARR"), le16({3, 61, 9}));
  // Load, leave, save with a lower-case y, stay in the module.
  auto frames = run(inst, "L<Esc>y<Esc><Snap>");
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].row_(1), row80(kArrOffer));
  // 61 is above the PED record count: it is left out.
  EXPECT_EQ(klgtest::readFile(inst.file("SAMPLE.ARR")), le16({3, 9}));
}

TEST(ArrSave, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
  Install inst;
  // A folder where the array file belongs: the new file cannot replace it.
  ASSERT_EQ(::system(("mkdir '" + inst.file("SAMPLE.ARR") + "'").c_str()), 0);
  auto frames = run(inst, "21<Enter><Enter>har<Enter><Enter><Enter><Enter><Esc><Esc><Esc>Y<Snap>");
  ASSERT_GE(frames.size(), 1u);
  const Frame& f = frames[0];
  EXPECT_EQ(f.row_(f.row), row80("Error 75 has occurred in line 52 , Press <Enter>"));
  EXPECT_TRUE(faulttest::temporaries(inst.dir.path).empty());
}

}  // namespace
