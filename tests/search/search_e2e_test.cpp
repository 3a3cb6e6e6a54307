// The field search run end to end on sample installations: layout screens,
// the dialog, the scan's match lines and closing counts, and the array.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

using klgtest::Frame;
using klgtest::Install;
using klgtest::row80;

std::string pad(const std::string& s, size_t n) {
  // The resize also cuts: a text longer than n loses its end, so the result is n bytes in either
  // case.
  std::string t = s;
  t.resize(n, ' ');
  return t;
}

// The 36 name bytes of a person as the PED record holds them.
std::string names(const std::string& first, const std::string& middle, const std::string& last) {
  return pad(first, 12) + pad(middle, 10) + pad(last, 14);
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Frames of a run; a frame taken while the module waits for a key shows
// the blinking cursor character (95) in the cursor cell, which is blanked
// here so that rows compare with what the module wrote.
std::vector<Frame> run(const Install& inst, const std::string& keys) {
  std::vector<Frame> frames = klgtest::runModule(inst.dir.path, keys).frames;
  for (Frame& f : frames) {
    // A cursor outside rows 1 to 25 has no line to index, so such a frame is left as it was taken.
    if (f.row < 1 || f.row > 25) continue;
    std::string& line = f.lines[static_cast<size_t>(f.row - 1)];
    size_t byte = 0;
    // The column counts characters while the line is UTF-8, so each step passes one lead byte and
    // then its continuation bytes (10xxxxxx). With the cursor in column 5, four characters are
    // passed, whatever number of bytes they take.
    for (int col = 1; col < f.col && byte < line.size(); ++col) {
      ++byte;
      while (byte < line.size() && (static_cast<unsigned char>(line[byte]) & 0xC0) == 0x80) ++byte;
    }
    // Only an underscore is blanked; another character in the cursor cell is what the module wrote
    // and stays. The expected rows therefore show a blank wherever the cursor stood on an
    // underscore.
    if (byte < line.size() && line[byte] == '_') line[byte] = ' ';
  }
  return frames;
}

// The rows of a frame that hold a match marker, trailing blanks dropped.
std::vector<std::string> matchRows(const Frame& f) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 24; ++r)
    if (f.row_(r).find("<<-- ") != std::string::npos) rows.push_back(rtrim(f.row_(r)));
  return rows;
}

// Gives the first row that holds the text, counted from 1, so 0 can mean that no row has it.
int rowWith(const Frame& f, const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (f.row_(r).find(text) != std::string::npos) return r;
  return 0;
}

// The closing lines of a scan, as the frame at its "Press <Enter>" shows them.
void expectClosing(const Frame& f, long read, long matches, const std::string& prompt) {
  // The other rows are found relative to this one, because the scan scrolls and the closing lines
  // have no fixed place. When the row is missing, the assertion leaves only this helper, and the
  // calling test goes on.
  int r = rowWith(f, "Number of records read");
  ASSERT_GT(r, 0);
  EXPECT_EQ(f.row_(r), row80("Number of records read                  " + std::to_string(read) + " "));
  EXPECT_EQ(f.row_(r + 1),
            row80("Number of successful matches            " + std::to_string(matches) + " "));
  EXPECT_EQ(f.row_(r + 2), row80(""));
  EXPECT_EQ(f.row_(r + 3), row80(prompt));
  EXPECT_EQ(f.row, r + 3);
  // The cursor stands just after the prompt, so a trailing blank in it counts: "Press <Enter> "
  // has 14 characters and puts the cursor in column 15, while "Press <Enter>" puts it in column
  // 14.
  EXPECT_EQ(f.col, static_cast<int>(prompt.size()) + 1);
}

// Match lines of GRP and ADR records have blanks where a PED line has the name. Text values follow
// 29 blanks. Numbers are written with a blank of their own in front, so those rows use 28 and the
// value starts in the same column.
const std::string k29(29, ' ');
const std::string k28(28, ' ');

// ---------------------------------------------------------------------------
// Menu and layout screens

TEST(SearchMenu, ShowsItsItemsAndRefusesOtherKeys) {
  Install inst;
  // The keys are 2 for the search menu, then 7, which it refuses, then Esc. Each Snap adds one
  // frame, so the frames are the menu, the refusal and the main menu, in that order.
  auto frames = run(inst, "2<Snap>7<Snap><Esc><Snap>");
  ASSERT_GE(frames.size(), 3u);
  const Frame& f = frames[0];
  EXPECT_EQ(f.row_(9).substr(6), std::string("Search Routine Menu:") +
                                     std::string(54, ' ') + "\u2551 ");
  auto inner = [&](int r) { return rtrim(f.row_(r).substr(6, 74)); };
  EXPECT_EQ(inner(11), "1.......To SEARCH SAMPLE.PED fields");
  EXPECT_EQ(inner(12), "2.......To SEARCH SAMPLE.GRP fields");
  EXPECT_EQ(inner(13), "3.......To SEARCH SAMPLE.ADR fields");
  EXPECT_EQ(inner(14), "Esc.....Return to the SF Module Main Menu");
  EXPECT_EQ(inner(15), "");
  EXPECT_EQ(inner(16), "  <-----Enter Your Selection");
  EXPECT_EQ(f.row, 16);
  EXPECT_EQ(f.col, 5);
  // 7 is no item: a beep and the prompt again on the same row.
  EXPECT_EQ(frames[1].beeps, f.beeps + 1);
  EXPECT_EQ(frames[1].row, 16);
  EXPECT_EQ(frames[1].col, 5);
  // Esc: back to the main menu.
  EXPECT_NE(frames[2].row_(9).find("Special Features Module Main Menu:"), std::string::npos);
}

TEST(SearchLayout, PedScreenAndTheDefaultPosition) {
  Install inst;
  // Key 2 opens the search menu, 1 picks the PED file and Enter takes the default position, 31,
  // which is where LAST NAME starts. The layout fills 16 rows, so the position prompt is on row 17
  // and the next question on row 18.
  auto frames = run(inst, "21<Enter><Snap>");
  const Frame& f = frames[0];
  const std::vector<std::string> expected = {
      "PED RECORD LAYOUT   POS LEN                        POS LEN",
      "RECORD TYPE           1   1  DEATH PL-TOWN         117  18",
      "EDIT FLAGS            2   4  DEATH PL-COUNTY       135  10",
      "RECORD NUMBER         6   2  DEATH PL-ST/COUNTRY   145  14",
      "SEX                   8   1  PED USER FIELD        159  14",
      "FIRST NAME            9  12  FATHER`s NUMBER       173   2",
      "MIDDLE NAME          21  10  MOTHER`s NUMBER       175   2",
      "LAST NAME            31  14  GRP RECORD NUMBER     177   2",
      "BIRTH DATE           45  10  ADR RECORD NUMBER     179   2",
      "MARRIAGE DATE SP#1   55  10  MARRIAGE DATE SP#2    181  10",
      "DEATH DATE           65  10  MARRIAGE DATE SP#3    191  10",
      "BIRTH PL-TOWN        75  18  SPOUSE #1's PED REC   201   2",
      "BIRTH PL-COUNTY      93  10  SPOUSE #2's PED REC   203   2",
      "BIRTH PL-ST/COUNTRY 103  14  SPOUSE #3's PED REC   205   2",
      "                             CHART NUMBER'S        207   6",
      "Press <Esc> to Exit, or . . .",
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(f.row_(static_cast<int>(i) + 1), row80(expected[i])) << "row " << i + 1;
  // Enter alone takes 31 and shows it in the input field.
  EXPECT_EQ(f.row_(17), row80("Enter starting position (1-218)       (<Enter>=31) 31"));
  EXPECT_EQ(f.row_(18), row80("Search Case Blind?              (<Enter>=Yes/N=No)"));
}

TEST(SearchLayout, GrpScreenWithTheLdsLabels) {
  Install inst;  // the sample's label style is LDS
  // The run stops at the position prompt without answering it, so the cursor is still in the empty
  // input field. The default 234 is the start of the children, whose 40 bytes are 20 two-byte
  // record numbers.
  auto frames = run(inst, "22<Snap>");
  const Frame& f = frames[0];
  const std::vector<std::string> expected = {
      "GRP RECORD LAYOUT   POS LEN                        POS LEN",
      "RECORD TYPE           1   1  SEALED TO PAR DATE    164  10",
      "EDIT FLAGS            2   4  SEALED TO PAR TEMPLE  174  10",
      "RECORD NUMBER         6   2  ENDOWMENT DATE        184  10",
      "BAPTISMAL DATE        8  10  ENDOWMENT TEMPLE      194  10",
      "CHRISTENED DATE      18  10  SEALED TO SPOUSE DATE 204  10",
      "CHRISTENED-TOWN      28  18  SEALED TO SPO. TEMPLE 214  10",
      "CHRISTENED-COUNTY    46  10  SPOUSE #1's GRP REF.  224   2",
      "CHRISTENED-ST/CNTRY  56  14  SPOUSE #2's GRP REF.  226   2",
      "MARRIAGE-TOWN        70  18  SPOUSE #3's GRP REF.  228   2",
      "MARRIAGE-COUNTY      88  10  PEDIGREE RECORD NO.   230   2",
      "MARRIAGE-ST/COUNTRY  98  14  ADDRESS RECORD NO.    232   2",
      "BURIED DATE         112  10  CHILDREN PED RECORDS  234  40",
      "BURIED-TOWN         122  18  PREPARED-BY GRP REC   274   2",
      "BURIED-COUNTY       140  10  COMMENT GRP RECORD #1 276   2",
      "BURIED-ST/COUNTRY   150  14  COMMENT GRP RECORD #2 278   2",
      "Press <Esc> to exit, or ..   COMMENT GRP RECORD #3 280   2",
      "Enter starting position (1-280)      (<Enter>=234)",
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(f.row_(static_cast<int>(i) + 1), row80(expected[i])) << "row " << i + 1;
  EXPECT_EQ(f.row, 18);
  EXPECT_EQ(f.col, 52);
}

TEST(SearchLayout, GrpLabelsFollowTheReligiousStyle) {
  struct Case {
    std::string style;
    std::vector<std::string> rows2to9;
  };
  // CHR changes the date on row 5 and the right-hand labels but keeps the CHRISTENED rows. The
  // lower-case "lds" is not taken as LDS, so it gets the generic labels and the RELIGIOUS DATE #2
  // and REL. PLACE rows as well.
  const std::vector<Case> cases = {
      {"CHR",
       {"RECORD TYPE           1   1  GRP USER DATE 1       164  10",
        "EDIT FLAGS            2   4  GRP USER FIELD 1      174  10",
        "RECORD NUMBER         6   2  GRP USER DATE 2       184  10",
        "RELIGIOUS DATE #1     8  10  GRP USER FIELD 2      194  10",
        "CHRISTENED DATE      18  10  GRP USER DATE 3       204  10",
        "CHRISTENED-TOWN      28  18  GRP USER FIELD 3      214  10",
        "CHRISTENED-COUNTY    46  10  SPOUSE #1's GRP REF.  224   2",
        "CHRISTENED-ST/CNTRY  56  14  SPOUSE #2's GRP REF.  226   2"}},
      {"lds",  // any text but the two exact ones gives the generic labels
       {"RECORD TYPE           1   1  GRP USER DATE 1       164  10",
        "EDIT FLAGS            2   4  GRP USER FIELD 1      174  10",
        "RECORD NUMBER         6   2  GRP USER DATE 2       184  10",
        "RELIGIOUS DATE #1     8  10  GRP USER FIELD 2      194  10",
        "RELIGIOUS DATE #2    18  10  GRP USER DATE 3       204  10",
        "REL. PLACE-TOWN      28  18  GRP USER FIELD 3      214  10",
        "REL. PLACE-COUNTY    46  10  SPOUSE #1's GRP REF.  224   2",
        "REL. PLACE-ST/CNTRY  56  14  SPOUSE #2's GRP REF.  226   2"}},
  };
  for (const Case& c : cases) {
    Install inst;
    // The style has to be in the file before the run starts, and a new installation for each case
    // keeps one style from reaching the next.
    inst.setLine("PROGINFO.KLG", 14, c.style);
    auto frames = run(inst, "22<Snap>");
    for (size_t i = 0; i < c.rows2to9.size(); ++i)
      EXPECT_EQ(frames[0].row_(static_cast<int>(i) + 2), row80(c.rows2to9[i]))
          << c.style << " row " << i + 2;
    // Row 10 is the first row below the ones that vary and reads the same for both styles, which
    // shows that the label change ends at row 9.
    EXPECT_EQ(frames[0].row_(10), row80("MARRIAGE-TOWN        70  18  SPOUSE #3's GRP REF.  228   2"));
  }
}

TEST(SearchLayout, AdrScreen) {
  Install inst;
  // Enter takes 142, the start of ADR USER FIELD 1. This layout is 11 rows long, so its prompt
  // comes on row 12 instead of 17 or 18.
  auto frames = run(inst, "23<Enter><Snap>");
  const Frame& f = frames[0];
  const std::vector<std::string> expected = {
      "ADR RECORD LAYOUT   POS LEN                        POS LEN",
      "RECORD TYPE           1   1  ADR USER FIELD 1      142  14",
      "EDIT FLAGS            2   4  ADR USER FIELD 2      156  14",
      "RECORD NUMBER         6   2  ADR USER FIELD 3      170  14",
      "MAILING LABEL LN 1    8  30  ADR USER FIELD 4      184  14",
      "MAILING LABEL LN 2   38  30  ADR USER FIELD 5      198  14",
      "MAILING LABEL LN 3   68  30  ADR USER FIELD 6      212  14",
      "MAILING LABEL LN 4   98  30  PED RECORD NUMBER     226   2",
      "PHONE NUMBER        128  14  ADR RECORD NUMBER     228   2",
      "                             PRINT LABEL? (Y/N)    230   1",
      "Press <Esc> to exit, or . .",
      "Enter starting position (1-235)      (<Enter>=142) 142",
  };
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(f.row_(static_cast<int>(i) + 1), row80(expected[i])) << "row " << i + 1;
}

TEST(SearchLayout, PositionsAboveTheLimitAreAskedAgain) {
  struct Case {
    std::string keys;  // from the main menu
    int promptRow;     // row of the first position prompt
    long beeps;        // beeps the refused position gives
  };
  // Each position is one above the limit its prompt names: 219 for 218, 281 for 280 and 236 for
  // 235. Only the GRP prompt beeps when it refuses.
  const std::vector<Case> cases = {
      {"21219<Enter>", 17, 0},
      {"22281<Enter>", 18, 1},
      {"23236<Enter>", 12, 0},
  };
  for (const Case& c : cases) {
    Install inst;
    // The first two keys choose the search and the file and the rest is the position. The Snap
    // between them records the beep count before the refusal, so that only the beeps it adds are
    // compared.
    auto frames = run(inst, c.keys.substr(0, 2) + "<Snap>" + c.keys.substr(2) + "<Snap>");
    ASSERT_GE(frames.size(), 2u);
    const Frame& before = frames[0];
    const Frame& after = frames[1];
    EXPECT_EQ(after.beeps - before.beeps, c.beeps) << c.keys;
    // The refused prompt stays where it was and the new one is written on the row below, with the
    // cursor back at the start of the input field in column 52.
    EXPECT_NE(after.row_(c.promptRow).find("(<Enter>="), std::string::npos) << c.keys;
    EXPECT_EQ(after.row_(c.promptRow + 1).substr(0, 24), "Enter starting position ") << c.keys;
    EXPECT_EQ(after.row, c.promptRow + 1) << c.keys;
    EXPECT_EQ(after.col, 52) << c.keys;
  }
}

TEST(SearchLayout, ZeroAndNegativePositionsTakeTheDefault) {
  for (const std::string typed : {"0", "-5"}) {
    Install inst;
    auto frames = run(inst, "21" + typed + "<Enter><Snap>");
    // The input field shows 31 in place of what was typed, and the case question follows at once.
    // A position below 1 is thus handled like a bare Enter, unlike one above the limit, which is
    // asked again.
    EXPECT_EQ(frames[0].row_(17), row80("Enter starting position (1-218)       (<Enter>=31) 31"))
        << typed;
    EXPECT_EQ(frames[0].row_(18).substr(0, 18), "Search Case Blind?") << typed;
  }
}

TEST(SearchLayout, EscAtThePositionPromptReturnsToTheSearchMenu) {
  Install inst;
  // Esc goes back one level only, to the search menu and not to the main menu.
  auto frames = run(inst, "21<Esc><Snap>");
  EXPECT_NE(frames[0].row_(9).find("Search Routine Menu:"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The dialog

TEST(SearchDialog, ConfirmationLineAndExactCase) {
  Install inst;
  // Exact search: the argument keeps the case as typed.
  auto frames = run(inst, "21<Enter>NHar<Enter><Enter><Snap>");
  // In the keys, N answers the case question without an Enter, the Enter after Har ends the
  // argument and the next one takes the EQ test. The frame is taken at the confirmation, before
  // any record is read.
  const Frame& f = frames[0];
  EXPECT_EQ(f.row_(18), row80("Search Case Blind?              (<Enter>=Yes/N=No) N"));
  EXPECT_EQ(f.row_(19), row80("Enter the EXACT alphabetic string search argument  Har"));
  EXPECT_EQ(f.row_(20), row80("Enter GT, LT, NE, or press <Enter> for EQ test     EQ"));
  EXPECT_EQ(f.row_(21), row80(""));
  EXPECT_EQ(f.row_(22), row80("Start = 31 , Array? = N, Argument = Har, Test = EQ"));
  EXPECT_EQ(f.row_(23), row80("Entered OK? (<Enter>=Yes, N=No)"));
}

TEST(SearchDialog, CaseDefaultFromProgramInformationLine87) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 87, "N");
  // With the default "N", Enter keeps the search exact.
  auto frames = run(inst, "21<Enter><Enter>Har<Snap>");
  // The default turns the prompt round, so that Enter now means No and Y is the key to press. The
  // argument "Har" keeps its case, as in a search made exact with N.
  EXPECT_EQ(frames[0].row_(18), row80("Search Case Blind?              (<Enter>=No/Y=Yes)"));
  EXPECT_EQ(frames[0].row_(19), row80("Enter the EXACT alphabetic string search argument  Har"));
  Install inst2;
  inst2.setLine("PROGINFO.KLG", 87, "N");
  // A lower-case y is accepted and needs no Enter, and "Har" is then shown as "HAR" because the
  // search is case-blind again.
  frames = run(inst2, "21<Enter>yHar<Snap>");
  EXPECT_EQ(frames[0].row_(19), row80("Enter the alphabetic string search argument        HAR"));
}

TEST(SearchDialog, EmptyArgumentAndWrongTestAreAskedAgain) {
  Install inst;
  // The frames are taken at the first argument prompt, after an empty argument, after the
  // one-letter test "E", and after "ne", which is accepted and shown in capitals.
  auto frames = run(inst, "21<Enter><Enter><Snap><Enter><Snap>dav<Enter>E<Enter><Snap>ne<Snap>");
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[1].beeps, frames[0].beeps + 1);
  // A refused argument keeps its prompt on row 19, puts the message on row 20 and asks again on
  // row 21. The refused test is asked again without a message, on the row directly below.
  EXPECT_EQ(frames[1].row_(19), row80("Enter the alphabetic string search argument"));
  EXPECT_EQ(frames[1].row_(20), row80("Less than 1 character entered, Re-try"));
  EXPECT_EQ(frames[1].row_(21), row80("Enter the alphabetic string search argument"));
  EXPECT_EQ(frames[2].beeps, frames[1].beeps + 1);
  EXPECT_EQ(frames[2].row_(22), row80("Enter GT, LT, NE, or press <Enter> for EQ test     E"));
  EXPECT_EQ(frames[2].row_(23), row80("Enter GT, LT, NE, or press <Enter> for EQ test"));
  // Two keys end the entry without Enter; the confirmation scrolls the
  // screen up by two rows.
  EXPECT_EQ(frames[3].row_(21), row80("Enter GT, LT, NE, or press <Enter> for EQ test     NE"));
  EXPECT_EQ(frames[3].row_(22), row80(""));
  EXPECT_EQ(frames[3].row_(23), row80("Start = 31 , Array? = N, Argument = DAV, Test = NE"));
  EXPECT_EQ(frames[3].beeps, frames[2].beeps);
}

TEST(SearchDialog, RefusalAndEscShowTheLayoutAgain) {
  // The first tail refuses the finished dialog with N. The others press Esc at the case question,
  // at the empty argument, after typing an argument, at the test and at the confirmation, so that
  // every stage is left once.
  for (const std::string tail : {"<Enter>dav<Enter><Enter>N", "<Esc>", "<Enter><Esc>",
                                 "<Enter>dav<Esc>", "<Enter>dav<Enter><Esc>",
                                 "<Enter>dav<Enter><Enter><Esc>"}) {
    Install inst;
    auto frames = run(inst, "21<Enter>" + tail + "<Snap>");
    const Frame& f = frames[0];
    EXPECT_EQ(f.row_(1), row80("PED RECORD LAYOUT   POS LEN                        POS LEN")) << tail;
    // The prompt has no 31 after it, so the position is being asked anew and the earlier answer
    // was not kept.
    EXPECT_EQ(f.row_(17), row80("Enter starting position (1-218)       (<Enter>=31)")) << tail;
    EXPECT_EQ(f.row, 17) << tail;
  }
}

TEST(SearchDialog, NumericPositionsAskForARecordNumber) {
  struct Case {
    std::string file;
    std::string position;
    bool numeric;
  };
  const std::vector<Case> cases = {
      {"1", "6", true},    {"1", "173", true},  {"1", "180", true},  {"1", "201", true},
      {"1", "212", true},  {"1", "172", false}, {"1", "181", false}, {"1", "200", false},
      {"1", "213", false}, {"2", "223", false}, {"2", "224", true},  {"3", "225", false},
      {"3", "226", true},  {"3", "229", true},  {"3", "230", false},
  };
  for (const Case& c : cases) {
    Install inst;
    // The Enter after the position is followed by one for the case question, which is asked before
    // a record number too. The run then waits at the argument prompt.
    auto frames = run(inst, "2" + c.file + c.position + "<Enter><Enter><Snap>");
    const Frame& f = frames[0];
    // The prompt is found through the cursor's row, because the layouts differ in height and the
    // prompt has no common row for the three files.
    std::string prompt = rtrim(f.row_(f.row));
    EXPECT_EQ(prompt, c.numeric ? "Enter the record number search argument"
                                : "Enter the alphabetic string search argument")
        << c.file << "/" << c.position;
  }
}

// ---------------------------------------------------------------------------
// The scan

struct ScanCase {
  std::string name;
  std::string keys;  // from the main menu to the closing prompt
  // Whole rows in the order they appear, without trailing blanks. They are compared with what is
  // on the screen, so a case must have few enough matches for none of them to scroll away.
  std::vector<std::string> matches;
  // The numbers in the closing lines. Records passed over because they were never written count as
  // read, so read can be larger than the number of records compared.
  long read, found;
  // PED and ADR scans end the prompt with a blank. GRP scans do not, so their cases give "Press
  // <Enter>" themselves.
  std::string prompt = "Press <Enter> ";
};

// Each case starts from a new installation, so no array of matches is left from the case before
// and the array question does not come up in its keys.
void runScanCases(const std::vector<ScanCase>& cases) {
  for (const ScanCase& c : cases) {
    Install inst;
    auto frames = run(inst, c.keys + "<Snap>");
    ASSERT_FALSE(frames.empty()) << c.name;
    const Frame& f = frames[0];
    EXPECT_EQ(matchRows(f), c.matches) << c.name;
    expectClosing(f, c.read, c.found, c.prompt);
  }
}

TEST(SearchScan, AlphabeticTests) {
  const std::string harris = "HARRIS";
  // For "b" LT only one byte is compared: "A" of ANDERSEN is below "B", while a name that starts
  // with B is equal and not below. For "we" GT, "WR" of WRIGHT is above "WE", but WEBER gives "WE"
  // itself and stays out.
  runScanCases({
      {"EQ case-blind, typed in lower case",
       "21<Enter><Enter>har<Enter><Enter><Enter>",
       {"   57 " + names("Albert", "Ray", harris) + " HAR <<-- EQ",
        "   58 " + names("Rebecca", "Dean", harris) + " HAR <<-- EQ",
        "   59 " + names("Ellen", "May", harris) + " HAR <<-- EQ",
        "   60 " + names("Harriet", "", harris) + " HAR <<-- EQ"},
       60, 4},
      {"EQ exact in mixed case does not find upper-case names",
       "21<Enter>NHar<Enter><Enter><Enter>", {}, 60, 0},
      {"EQ exact in upper case",
       "21<Enter>NHAR<Enter><Enter><Enter>",
       {"   57 " + names("Albert", "Ray", harris) + " HAR <<-- EQ",
        "   58 " + names("Rebecca", "Dean", harris) + " HAR <<-- EQ",
        "   59 " + names("Ellen", "May", harris) + " HAR <<-- EQ",
        "   60 " + names("Harriet", "", harris) + " HAR <<-- EQ"},
       60, 4},
      {"LT compares only the argument's length",
       "21<Enter><Enter>b<Enter>LT<Enter>",
       {"   47 " + names("Emma", "Jean", "ANDERSEN") + " A <<-- LT B"}, 60, 1},
      {"GT", "21<Enter><Enter>we<Enter>GT<Enter>",
       {"   25 " + names("Emma", "Allen", "WRIGHT") + " WR <<-- GT WE"}, 60, 1},
      {"NE on the ADR print-label flag",
       "23230<Enter><Enter>y<Enter>NE<Enter>",
       {"    3 " + k29 + "N <<-- NE Y", "    4 " + k29 + "N <<-- NE Y",
        "    6 " + k29 + "N <<-- NE Y", "    7 " + k29 + "N <<-- NE Y"},
       11, 4},
      {"NE exact: lower case differs from every stored flag",
       "23230<Enter>Ny<Enter>NE<Enter>",
       {"    1 " + k29 + "Y <<-- NE y", "    2 " + k29 + "Y <<-- NE y",
        "    3 " + k29 + "N <<-- NE y", "    4 " + k29 + "N <<-- NE y",
        "    6 " + k29 + "N <<-- NE y", "    7 " + k29 + "N <<-- NE y",
        "    8 " + k29 + "Y <<-- NE y", "    9 " + k29 + "Y <<-- NE y",
        "   10 " + k29 + "Y <<-- NE y", "   11 " + k29 + "Y <<-- NE y"},
       11, 10},
  });
}

// Case-blind, the stored letters from 'a' to 'z' are compared as capitals,
// and the characters beside them ('`' and '{') as they are.
TEST(SearchScan, CaseBlindTakesEveryLowerCaseLetterAsItsCapital) {
  struct Case {
    std::string name, keys, argument;
    std::vector<long> found;  // person records, in file order
    std::string test = "EQ";
  };
  const std::vector<Case> cases = {
      {"the last letter", "21<Enter><Enter>", "LOPEZ", {1}},
      {"the first letter", "21<Enter><Enter>", "ABBOT", {2}},
      {"after 'z'", "21<Enter><Enter>", "LOPE[", {}},
      {"before 'a'", "21<Enter><Enter>", "@ABBOT", {6}},
      {"exact", "21<Enter>N", "LOPEZ", {}},
      // A letter of the upper half of the code page comes after every
      // ASCII one, and is not folded.
      {"the upper half", "21<Enter><Enter>", "Z", {5, 7}, "GT"},
  };
  // The last names of persons 1, 2, 3, 5, 6 and 7 (4 is empty).
  const std::vector<std::pair<long, std::string>> lastNames = {
      {1, "Lopez"}, {2, "abbot"}, {3, "Lope{"}, {5, "`abbot"}, {6, "@ABBOT"}, {7, "\x8E" "bbot"}};
  for (const Case& c : cases) {
    Install inst;
    std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
    for (const auto& [n, last] : lastNames) ped.replace(static_cast<size_t>(n - 1) * 218 + 30, 14, pad(last, 14));
    klgtest::writeFile(inst.file("SAMPLE.PED"), ped);
    // A test of two letters is taken as its second is typed; EQ is the Enter alone.
    const std::string test = c.test == "EQ" ? "<Enter>" : c.test;
    auto frames = run(inst, c.keys + c.argument + "<Enter>" + test + "<Enter><Snap>");
    ASSERT_FALSE(frames.empty()) << c.name;
    std::vector<std::string> want;
    for (long n : c.found) {
      std::string number = std::to_string(n);
      const size_t at = static_cast<size_t>(n - 1) * 218;
      std::string shown = c.test == "EQ" ? c.argument + " <<-- EQ"
                                         : ped.substr(at + 30, c.argument.size()) + " <<-- " + c.test + " " + c.argument;
      std::string row = std::string(5 - number.size(), ' ') + number + " " + ped.substr(at + 8, 36) + " " + shown;
      // The screen shows CP437's 0x8E as the letter it is.
      for (size_t k = row.find('\x8E'); k != std::string::npos; k = row.find('\x8E', k)) row.replace(k, 1, "\u00C4");
      want.push_back(row);
    }
    EXPECT_EQ(matchRows(frames[0]), want) << c.name;
    expectClosing(frames[0], 60, static_cast<long>(c.found.size()), "Press <Enter> ");
  }
}

// Ten bytes from position 220 end at 229, so " record of" can be equal. The 18-byte argument would
// need bytes up to 237, the compared text stops short of that, and a shorter text is not equal.
// That argument fills its field and ends the entry itself, hence one Enter fewer in its keys.
TEST(SearchScan, GrpPositionsBelow224CompareUpToByte229) {
  // Records 17 and 25 hold " record of" in bytes 220-229 and " a further"
  // from byte 230 on.
  runScanCases({
      {"ten bytes", "22220<Enter><Enter> record of<Enter><Enter><Enter>",
       {"   17 " + k29 + " RECORD OF <<-- EQ", "   25 " + k29 + " RECORD OF <<-- EQ"}, 30, 2,
       "Press <Enter>"},
      {"eighteen bytes never equal",
       "22220<Enter><Enter> record of a furth<Enter><Enter>", {}, 30, 0,
       "Press <Enter>"},
  });
}

// "19AB" is taken as 19, and GT is strict: address 6 links to person 19 and does not appear. In
// the prepared-by field a stored 0 is an ordinary number and matches LT 1, unlike the empty places
// in the children test.
TEST(SearchScan, NumericTestsShowTheNumberFound) {
  runScanCases({
      {"PED father's number EQ",
       "21173<Enter><Enter>57<Enter><Enter><Enter>",
       {"   58 " + names("Rebecca", "Dean", "HARRIS") + " 57<<-- EQ",
        "   59 " + names("Ellen", "May", "HARRIS") + " 57<<-- EQ",
        "   60 " + names("Harriet", "", "HARRIS") + " 57<<-- EQ"},
       60, 3},
      {"ADR linked PED number GT, typed with letters after the digits",
       "23226<Enter><Enter>19AB<Enter>GT<Enter>",
       {"    9 " + k28 + " 38<<-- GT 19", "   11 " + k28 + " 57<<-- GT 19"}, 11, 2},
      {"GRP prepared-by LT, signed",
       "22274<Enter><Enter>1<Enter>LT<Enter>",
       {"    2 " + k28 + " 0<<-- LT 1", "   16 " + k28 + " 0<<-- LT 1",
        "   17 " + k28 + " 0<<-- LT 1", "   18 " + k28 + " 0<<-- LT 1",
        "   25 " + k28 + " 0<<-- LT 1", "   26 " + k28 + " 0<<-- LT 1",
        "   29 " + k28 + " 0<<-- LT 1", "   30 " + k28 + " 0<<-- LT 1"},
       30, 8, "Press <Enter>"},
  });
}

// The keys take the default position 234 with Enter. Records that hold comment text there are read
// as little-endian 16-bit numbers: two blanks, 0x20 0x20, give 8224. In records 17 and 25 the "ur"
// of "further" falls on bytes 234 and 235, and 0x75 0x72 gives 0x7275, which is 29301.
TEST(SearchScan, ChildrenTest) {
  runScanCases({
      {"EQ finds the group with that child",
       "22<Enter><Enter>15<Enter><Enter><Enter>",
       {"    7 " + k28 + " 15<<-- EQ", "    8 " + k28 + " 15<<-- EQ"}, 30, 2, "Press <Enter>"},
      {"LT 1: empty places are no children", "22<Enter><Enter>1<Enter>LT<Enter>", {}, 30, 0,
       "Press <Enter>"},
      {"LT 6: the first child from 1 below 6",
       "22<Enter><Enter>6<Enter>LT<Enter>",
       {"    1 " + k28 + " 3<<-- LT 6", "    3 " + k28 + " 3<<-- LT 6"}, 30, 2, "Press <Enter>"},
      {"GT 59: comment text read as children",
       "22<Enter><Enter>59<Enter>GT<Enter>",
       {"   16 " + k28 + " 8224<<-- GT 59", "   17 " + k28 + " 29301<<-- GT 59",
        "   18 " + k28 + " 8224<<-- GT 59", "   25 " + k28 + " 29301<<-- GT 59",
        "   26 " + k28 + " 8224<<-- GT 59", "   27 " + k28 + " 60<<-- GT 59",
        "   28 " + k28 + " 60<<-- GT 59", "   29 " + k28 + " 8224<<-- GT 59",
        "   30 " + k28 + " 8224<<-- GT 59"},
       30, 9, "Press <Enter>"},
  });
}

TEST(SearchScan, ChildrenNotEqual) {
  // 29 groups are read (number 4 was never written); all but 7 and 8, whose
  // children include 15, match.
  Install inst;
  auto frames = run(inst, "22<Enter><Enter>15<Enter>NE<Enter><Snap>");
  const Frame& f = frames[0];
  // Record 4 counts as read but is not compared, so 30 read less records 4, 7 and 8 leaves 27
  // matches.
  expectClosing(f, 30, 27, "Press <Enter>");
  std::vector<int> all = {1,  2,  3,  5,  6,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                          18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
  auto rows = matchRows(f);
  ASSERT_FALSE(rows.empty());
  // This must hold before the subtraction below: both sizes are unsigned, and more rows than
  // expected would wrap round to a huge index.
  ASSERT_LE(rows.size(), all.size());
  // Not all 27 rows fit on the screen, so the rows still visible are compared with the end of the
  // list. With 20 rows visible, for example, the comparison would start at index 7.
  size_t first = all.size() - rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string n = std::to_string(all[first + i]);
    // NE holds only when no child equals the number, so there is no single child to show and the
    // line has a fixed text in place of the value.
    EXPECT_EQ(rows[i], std::string(5 - n.size(), ' ') + n + " " + k28 + "all 20 are<<-- NE 15");
  }
}

TEST(SearchScan, EscStopsAfterTheCurrentRecordAndKeepsTheMatches) {
  Install inst;
  // Records 1 and 3 are DAVIS; the third look at the keyboard sees Esc.
  auto frames = run(inst,
                    "21<Enter><Enter>dav<Enter><Enter><Enter><Poll:x><Poll:x><Poll:Esc><Snap><Enter>"
                    "6<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(matchRows(frames[0]),
            (std::vector<std::string>{
                "    1 " + names("Frederick", "Jean", "DAVIS") + " DAV <<-- EQ",
                "    3 " + names("Edward", "Marie", "DAVIS") + " DAV <<-- EQ"}));
  expectClosing(frames[0], 3, 2, "Press <Enter> ");
  // The next search runs over the two matches.
  const Frame& g = frames[1];
  // Position 6 is the record's own number, which is not 0 in a stored record. NE 0 therefore
  // matches each entry and lists what the array holds; other tests below use the same means.
  EXPECT_EQ(matchRows(g), (std::vector<std::string>{
                              "    1 " + names("Frederick", "Jean", "DAVIS") + " 1<<-- NE 0",
                              "    3 " + names("Edward", "Marie", "DAVIS") + " 3<<-- NE 0"}));
  // The count read is 2 because the scan visits the entries of the array, not the 60 records of
  // the file.
  expectClosing(g, 2, 2, "Press <Enter> ");
  EXPECT_NE(g.row_(rowWith(g, "Start = 6")).find("Array? = Y"), std::string::npos);
}

// Each record that does not match writes its line from column 1 over the
// line before, so a shorter line leaves the end of a longer one standing.
// The running line is looked at here while a pause holds the scan, and
// where a match and a reminder follow it.
TEST(SearchScan, TheRunningLineShowsWhatEachRecordLeftOverTheOneBefore) {
  Install inst;
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  // The father's numbers of persons 1 to 3 and 5 (4 is empty).
  const std::vector<std::pair<long, int16_t>> fathers = {{1, 12345}, {2, 7}, {3, -32768}, {5, 40}};
  for (const auto& [n, father] : fathers) {
    auto v = static_cast<uint16_t>(father);
    ped[static_cast<size_t>(n - 1) * 218 + 172] = static_cast<char>(v & 0xFF);
    ped[static_cast<size_t>(n - 1) * 218 + 173] = static_cast<char>(v >> 8);
  }
  klgtest::writeFile(inst.file("SAMPLE.PED"), ped);
  auto frames = run(inst, "21173<Enter><Enter>40<Enter><Enter><Enter>"
                          "<Poll:x><Pause><Snap>x<Pause><Snap>x<Snap>");
  ASSERT_GE(frames.size(), 3u);
  const std::vector<std::string> running = {
      "    2  7 345 ",  // " 7 " over person 1's " 12345 "
      "    3 -32768 ",
  };
  for (size_t k = 0; k < running.size(); ++k) {
    const Frame& f = frames[k];
    EXPECT_EQ(f.col, 1) << k;
    EXPECT_EQ(f.row_(f.row).substr(0, 14), running[k] + " ") << k;
  }
  // Person 5 matches: its line is written over what person 3 left.
  const Frame& end = frames[2];
  int at = rowWith(end, "<<-- EQ");
  ASSERT_NE(at, 0);
  EXPECT_EQ(end.row_(at).substr(0, 6), "    5 ");
}

// A PED search over the persons of `ped` with person 60 never written, so
// that the scan's last line is the one person 59 left: the screen at its
// closing prompt, after all 60 records read.
Frame scanWithoutPerson60(const Install& inst, std::string ped, const std::string& keys, long matches) {
  ped[59 * 218] = '\0';
  klgtest::writeFile(inst.file("SAMPLE.PED"), ped);
  auto frames = run(inst, keys);
  if (frames.empty()) {
    ADD_FAILURE() << "no screen";
    return Frame{};
  }
  expectClosing(frames[0], 60, matches, "Press <Enter> ");
  return frames[0];
}

// A run without a look at the keyboard: the records between a reminder, a
// match and the end pass without a line of their own, and the row shows the
// last one before each, its letters in capitals for a case-blind search.
TEST(SearchScan, RecordsWithoutAKeyLookEndTheRunningLineAsOneByOne) {
  Install inst;
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  auto setLast = [&ped](long n, const std::string& last) {
    ped.replace(static_cast<size_t>(n - 1) * 218 + 30, 14, pad(last, 14));
  };
  setLast(30, "quinn");
  setLast(45, "ZZTOP");
  setLast(59, "young");
  const Frame f = scanWithoutPerson60(inst, ped, "21<Enter><Enter>zz<Enter><Enter><Enter><Snap>", 1);
  int r = rowWith(f, "Number of records read");
  EXPECT_EQ(f.row_(r - 2), row80("   59 YO"));
  EXPECT_EQ(f.row_(r - 3).substr(0, 6), "   45 ");
  EXPECT_NE(f.row_(r - 3).find(" ZZ <<-- EQ"), std::string::npos);
  EXPECT_EQ(f.row_(r - 6), row80("Press <Ctrl-Num Lock> to pause, any key to resume, or.."));
  EXPECT_EQ(f.row_(r - 7), row80(""));
  EXPECT_EQ(f.row_(r - 8), row80("   30 QU"));
}

// Empty records among those passed leave the running line as it was: the
// row at the end shows the last record before them that is not empty.
TEST(SearchScan, EmptyRecordsWithoutAKeyLookLeaveTheRunningLineAsItWas) {
  {
    Install inst;
    std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
    for (long n : {50L, 57L, 58L, 59L}) ped[static_cast<size_t>(n - 1) * 218] = '\0';
    std::string last56 = ped.substr(55 * 218 + 30, 2);
    for (char& c : last56) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Frame f = scanWithoutPerson60(inst, ped, "21<Enter><Enter>zz<Enter><Enter><Enter><Snap>", 0);
    EXPECT_EQ(f.row_(rowWith(f, "Number of records read") - 2), row80("   56 " + last56));
  }
  {
    Install inst;
    std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
    const std::vector<std::pair<long, int16_t>> fathers = {{57, 12345}, {58, 7}};
    for (const auto& [n, father] : fathers) {
      auto v = static_cast<uint16_t>(father);
      ped[static_cast<size_t>(n - 1) * 218 + 172] = static_cast<char>(v & 0xFF);
      ped[static_cast<size_t>(n - 1) * 218 + 173] = static_cast<char>(v >> 8);
    }
    for (long n : {50L, 59L}) ped[static_cast<size_t>(n - 1) * 218] = '\0';
    const Frame f = scanWithoutPerson60(inst, ped, "21173<Enter><Enter>31999<Enter><Enter><Enter><Snap>", 0);
    EXPECT_EQ(f.row_(rowWith(f, "Number of records read") - 2), row80("   58  7 345 "));
  }
}

TEST(SearchScan, NumbersWithoutAKeyLookAreLaidOverEachOtherAsOneByOne) {
  Install inst;
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  const std::vector<std::pair<long, int16_t>> fathers = {{57, 12345}, {58, 7}, {59, -5}};
  for (const auto& [n, father] : fathers) {
    auto v = static_cast<uint16_t>(father);
    ped[static_cast<size_t>(n - 1) * 218 + 172] = static_cast<char>(v & 0xFF);
    ped[static_cast<size_t>(n - 1) * 218 + 173] = static_cast<char>(v >> 8);
  }
  const Frame f = scanWithoutPerson60(inst, ped, "21173<Enter><Enter>31999<Enter><Enter><Enter><Snap>", 0);
  int r = rowWith(f, "Number of records read");
  EXPECT_EQ(f.row_(r - 2), row80("   59 -5 345 "));  // "-5 " over " 7 " over " 12345 "
}

TEST(SearchScan, PedThenGrpThenPedOverTheArray) {
  Install inst;
  // DAVIS: persons 1, 3, 5-8, 10-12, 26-30, 32-36; of them 1, 5, 6, 7, 8,
  // 10, 11 and 12 name a group (byte 177): 1, 5, 8, 10, 12, 13, 15, 21.
  auto frames = run(inst,
                    "21<Enter><Enter>davis<Enter><Enter><Enter><Snap><Enter><Esc>"
                    "26<Enter><Enter><Enter>0<Enter>NE<Enter><Snap><Enter><Esc>"
                    "16<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
  // After each closing prompt, Enter and Esc lead back to the search menu. The "26" in the keys is
  // thus item 2, the GRP file, and position 6, and "16" is the PED file with the same position.
  ASSERT_GE(frames.size(), 3u);
  expectClosing(frames[0], 60, 19, "Press <Enter> ");
  std::vector<std::string> grp;
  for (int g : {1, 5, 8, 10, 12, 13, 15, 21}) {
    std::string n = std::to_string(g);
    grp.push_back(std::string(5 - n.size(), ' ') + n + " " + k28 + " " + n + "<<-- NE 0");
  }
  EXPECT_EQ(matchRows(frames[1]), grp);
  // All 19 persons are counted as read, but the 11 without a group number have no record to
  // compare, which leaves 8 matches.
  expectClosing(frames[1], 19, 8, "Press <Enter>");
  // The groups stored their byte-230 person as the PED column.
  EXPECT_EQ(matchRows(frames[2]),
            (std::vector<std::string>{
                "    1 " + names("Frederick", "Jean", "DAVIS") + " 1<<-- NE 0",
                "    5 " + names("Daniel", "Lee", "DAVIS") + " 5<<-- NE 0",
                "    6 " + names("Louisa", "Louise", "DAVIS") + " 6<<-- NE 0",
                "    7 " + names("Anna", "Edward", "DAVIS") + " 7<<-- NE 0",
                "    8 " + names("Margaret", "Ann", "DAVIS") + " 8<<-- NE 0",
                "   10 " + names("Joseph", "Ray", "DAVIS") + " 10<<-- NE 0",
                "   11 " + names("John", "", "DAVIS") + " 11<<-- NE 0",
                "   12 " + names("Martha", "Edward", "DAVIS") + " 12<<-- NE 0"}));
  // Only 8 entries are read now: the GRP scan replaced the 19 persons in the array with its own
  // matches.
  expectClosing(frames[2], 8, 8, "Press <Enter> ");
}

TEST(SearchScan, AdrMatchesStoreTheirLinks) {
  // Addresses 3, 4, 6 and 7 print no label; their PED links (byte 226) are
  // 13, 17, 19 and 10, their byte-228 numbers 0, 0, 0 and 2.
  const std::string adr = "23230<Enter><Enter>n<Enter><Enter><Enter><Enter><Esc>";
  // One ADR match fills three columns of the array, and a search of another file takes its record
  // numbers from the column for that file. The GRP search reads 4 entries and matches 1, as three
  // of them hold 0. Rows come in array order, so person 10 follows person 19.
  runScanCases({
      {"PED column", adr + "16<Enter><Enter><Enter>0<Enter>NE<Enter>",
       {"   13 " + names("Nathan", "Marie", "WEBER") + " 13<<-- NE 0",
        "   17 " + names("Benjamin", "Louise", "BRANDT") + " 17<<-- NE 0",
        "   19 " + names("Thomas", "Louise", "PARKER") + " 19<<-- NE 0",
        "   10 " + names("Joseph", "Ray", "DAVIS") + " 10<<-- NE 0"},
       4, 4},
      {"GRP column", adr + "26<Enter><Enter><Enter>0<Enter>NE<Enter>",
       {"    2 " + k28 + " 2<<-- NE 0"}, 4, 1, "Press <Enter>"},
      {"ADR column", adr + "36<Enter><Enter><Enter>0<Enter>NE<Enter>",
       {"    3 " + k28 + " 3<<-- NE 0", "    4 " + k28 + " 4<<-- NE 0",
        "    6 " + k28 + " 6<<-- NE 0", "    7 " + k28 + " 7<<-- NE 0"},
       4, 4},
  });
}

TEST(SearchScan, RecordCountsAndRecordsNeverWritten) {
  struct Case {
    std::string name, adrCount;
    long read, matches;
  };
  // The ADR file holds 11 records; number 5 was never written. No record
  // is of type "Z", so every record compared matches NE.
  const std::vector<Case> cases = {
      {"a record never written is passed over", " 11", 11, 10},
      {"the count ends the scan early", " 4", 4, 4},
      {"the end of the file ends it, that read counted", " 15", 12, 10},
  };
  for (const Case& c : cases) {
    Install inst;
    inst.setLine("SAMPLE.DBI", 20, c.adrCount);
    auto frames = run(inst, "231<Enter><Enter>z<Enter>NE<Enter><Snap>");
    ASSERT_FALSE(frames.empty()) << c.name;
    const Frame& f = frames[0];
    expectClosing(f, c.read, c.matches, "Press <Enter> ");
    // The row check makes sure that the one missing match is record 5 itself and not some other
    // record.
    for (const std::string& row : matchRows(f)) EXPECT_NE(row.substr(0, 6), "    5 ") << c.name;
  }
}

TEST(SearchScan, AnArrayScanStopsAtTheSearchedFilesRecordCount) {
  Install inst;
  // 23 men; the ADR file holds 11 records, so only the first 11 entries
  // are visited: their addresses 1, 0, 2, 7, 8, 3, 10, 4, 0, 6, 0.
  auto frames = run(inst,
                    "218<Enter><Enter>m<Enter><Enter><Enter><Enter><Esc>"
                    "36<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
  ASSERT_FALSE(frames.empty());
  std::vector<std::string> expected;
  // The eight addresses that are not 0 among the first 11 entries, in array order. The three
  // entries with 0 are counted but produce no row.
  for (int a : {1, 2, 7, 8, 3, 10, 4, 6}) {
    std::string n = std::to_string(a);
    expected.push_back(std::string(5 - n.size(), ' ') + n + " " + k28 + " " + n + "<<-- NE 0");
  }
  EXPECT_EQ(matchRows(frames[0]), expected);
  // The count reaches 12 at the step that finds it past the file's count.
  expectClosing(frames[0], 12, 8, "Press <Enter> ");
}

TEST(SearchScan, ChildrenMatchOverTheArrayShowTheEntryNumber) {
  Install inst;
  // DAVIS persons 1, 3, 5, 6 name groups 1, 0, 5, 8: group 8, the fourth
  // entry, has child 15; the rewritten line shows the entries read.
  auto frames = run(inst,
                    "21<Enter><Enter>davis<Enter><Enter><Enter><Enter><Esc>"
                    "2<Enter><Enter><Enter>15<Enter><Enter><Enter><Snap>");
  ASSERT_FALSE(frames.empty());
  // The row starts with 4, the place in the array, and not with group number 8. Group 7 also has
  // child 15, but no DAVIS person names it, so there is one match.
  EXPECT_EQ(matchRows(frames[0]), (std::vector<std::string>{"    4 " + k28 + " 15<<-- EQ"}));
  expectClosing(frames[0], 19, 1, "Press <Enter>");
}

// An index line of the .SUR file naming a person in columns 51-55.
std::string surLine(int n) {
  std::string line = "SURNAME, Given";
  // The name part is filled to 50 columns so that the number, right-aligned in five, ends in
  // column 55. Number 32 becomes three blanks and "32".
  line.resize(50, ' ');
  // Zero gives no digits at all, so the field is blank and the line names nobody.
  std::string digits = n ? std::to_string(n) : "";
  line += std::string(5 - digits.size(), ' ') + digits;
  line.resize(80, ' ');
  return line + "\r\n";
}

TEST(SearchScan, ReminderAfterRecord30ButNotAfterASkippedEntry) {
  // Entries 1-29 hold persons 1-30 without 4, entry 31 person 33; entry 30
  // holds person 32, or nothing.
  for (bool skipped : {false, true}) {
    Install inst;
    std::string sur;
    // Person 4 is left out because that record is empty. The loop makes 29 entries, which puts the
    // next line at entry 30, where the reminder is due.
    for (int n = 1; n <= 30; ++n)
      if (n != 4) sur += surLine(n);
    sur += surLine(skipped ? 0 : 32);
    sur += surLine(33);
    klgtest::writeFile(inst.file("SAMPLE.SUR"), sur);
    // L brings the index file into the array from the main menu. The search that follows uses the
    // array and matches each person it can read, so gaps between rows come only from the reminder
    // or the skipped entry.
    auto frames = run(inst, "L<Enter>216<Enter><Enter><Enter>0<Enter>NE<Enter><Snap>");
    ASSERT_FALSE(frames.empty());
    const Frame& f = frames[0];
    expectClosing(f, 31, skipped ? 30 : 31, "Press <Enter> ");
    int r = rowWith(f, "Number of records read");
    // Rows are counted upward from the closing lines, because 31 matches have scrolled the screen.
    // The last match, person 33, is always three rows above the count.
    EXPECT_EQ(f.row_(r - 3).substr(0, 6), "   33 ");
    if (skipped) {
      EXPECT_EQ(rowWith(f, "Press <Ctrl-Num Lock>"), 0);
      // With entry 30 skipped, person 30 from entry 29 stands directly above person 33. Without
      // the skip, the reminder puts five rows between persons 32 and 33: two blank, two of text
      // and one blank.
      EXPECT_EQ(f.row_(r - 4).substr(0, 6), "   30 ");
    } else {
      EXPECT_EQ(f.row_(r - 4), row80(""));
      EXPECT_EQ(f.row_(r - 5), row80("Press the <Esc> key to abort . . ."));
      EXPECT_EQ(f.row_(r - 6), row80("Press <Ctrl-Num Lock> to pause, any key to resume, or.."));
      EXPECT_EQ(f.row_(r - 7), row80(""));
      EXPECT_EQ(f.row_(r - 8), row80(""));
      EXPECT_EQ(f.row_(r - 9).substr(0, 6), "   32 ");
    }
  }
}

TEST(SearchScan, ArrayQuestionOnlyWhenTheArrayHoldsMatches) {
  Install inst;
  // A search that found nothing leaves nothing to offer.
  auto frames = run(inst, "21<Enter>NHar<Enter><Enter><Enter><Enter><Enter><Snap>");
  ASSERT_GE(frames.size(), 1u);
  // Row 18, just below the position prompt, already has the case question, so no question about
  // the array came between them.
  EXPECT_EQ(frames[0].row_(18), row80("Search Case Blind?              (<Enter>=Yes/N=No)"));
}

TEST(SearchScan, StopsAtTwoThousandMatches) {
  Install inst(2500);
  // Every record the sample maker wrote is of type "P"; the 2000th of them
  // is the last one read.
  std::string ped = klgtest::readFile(inst.file("SAMPLE.PED"));
  long written = 0, last = 0;
  // The walk goes record by record and stops after the 2000th one written. A zero type byte marks
  // a record that was never written; it moves the record number on but not the count.
  for (size_t off = 0; off + 218 <= ped.size() && written < 2000; off += 218) {
    if (ped[off] != '\0') {
      ++written;
      last = static_cast<long>(off / 218) + 1;
    }
  }
  // Without 2000 written records the scan would not reach the limit, and the checks below would
  // test something else.
  ASSERT_EQ(written, 2000);
  auto frames = run(inst, "211<Enter><Enter>x<Enter>NE<Enter><Snap>");
  const Frame& f = frames[0];
  // Records never written count as read, so the number read is the record number of the 2000th
  // written record and can be above 2000.
  expectClosing(f, last, 2000, "Press <Enter> ");
  auto rows = matchRows(f);
  ASSERT_FALSE(rows.empty());
  std::string n = std::to_string(last);
  EXPECT_EQ(rows.back().substr(0, 6), std::string(5 - n.size(), ' ') + n + " ");
  // The record number with its blank takes 6 characters and the names 36, so the compared value
  // starts at offset 42.
  EXPECT_EQ(rows.back().substr(42), " P <<-- NE X");
}

TEST(SearchScan, OutOfRangeNumberIsAskedAgainAndTheArrayStays) {
  Install inst;
  // "-32769" is followed by no Enter: its six characters fill the field and end the entry. The
  // four Escs then lead out to the save offer, and the Y after the last Snap writes the array to
  // the file.
  auto frames = run(inst,
                    "21<Enter><Enter>har<Enter><Enter><Enter><Enter>"  // 4 matches
                    "6<Enter><Enter><Enter><Snap>99999<Enter><Snap>-32769<Snap>"
                    "<Esc><Esc><Esc><Esc><Snap>Y");
  ASSERT_GE(frames.size(), 4u);
  const Frame& first = frames[1];
  EXPECT_EQ(first.beeps, frames[0].beeps + 1);
  // The cursor is on the new prompt, so the refused entry is two rows above it and the message one
  // row above.
  int r = first.row - 2;
  EXPECT_EQ(first.row_(r), row80("Enter the record number search argument            99999"));
  EXPECT_EQ(first.row_(r + 1), row80("Record number outside -32768 to 32767, Re-try"));
  EXPECT_EQ(first.row_(r + 2), row80("Enter the record number search argument"));
  const Frame& second = frames[2];
  EXPECT_EQ(second.beeps, first.beeps + 1);
  EXPECT_EQ(second.row_(second.row - 2),
            row80("Enter the record number search argument            -32769"));
  // Esc there, and out to the save offer: the four matches are still held.
  EXPECT_EQ(frames[3].row_(1), row80("Save C:SAMPLE.ARR?, (<Enter>=No, Y=Yes)"));
  EXPECT_EQ(frames[3].row_(25), row80(std::string(34, ' ') + "Search Array ( 4 )"));
  std::string arr = klgtest::readFile(inst.file("SAMPLE.ARR"));
  // The file holds the record numbers as 16-bit values, low byte first: 0x39 to 0x3c are persons
  // 57 to 60, the four HARRIS matches. The length 8 is given because the literal contains zero
  // bytes, at which a plain string would end.
  EXPECT_EQ(arr, std::string("\x39\x00\x3a\x00\x3b\x00\x3c\x00", 8));
}

TEST(SearchScan, TheEndsOfTheSixteenBitRangeAreTaken) {
  struct Case {
    std::string keys, argument, test;
  };
  // "-32768" has six characters and ends its entry without Enter, so LT follows directly. "32767"
  // has five and needs the Enter before GT.
  for (const Case& c : std::vector<Case>{{"-32768LT", "-32768", "LT"},
                                         {"32767<Enter>GT", "32767", "GT"}}) {
    Install inst;
    auto frames = run(inst, "216<Enter><Enter>" + c.keys + "<Snap><Enter><Snap>");
    // The first frame is taken at the confirmation line, which shows that the value was accepted
    // as typed, and the second at the end of the scan.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].beeps, frames[1].beeps) << c.argument;
    EXPECT_NE(rowWith(frames[0], "Start = 6 , Array? = N, Argument = " + c.argument +
                                     ", Test = " + c.test),
              0);
    // Nothing in a record is below the one or above the other.
    expectClosing(frames[1], 60, 0, "Press <Enter> ");
  }
}

}  // namespace
