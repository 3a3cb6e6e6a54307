// The pieces of the listing engine: print masks, the print order, how each
// item is described, and runs called directly on a started module.
#include <gtest/gtest.h>

#include <map>

#include "listing/engine.h"
#include "listing/listing_support.h"
#include "output/output.h"

namespace {

using namespace listingtest;
using klg::applyMask;
using klg::describeItem;
using klg::ListingRun;
using klg::SelectionMode;
using klgtest::Install;
using klgtest::readFile;

struct MaskCase {
  std::string mask, text;
  bool numeric;
  std::string shown;
};

TEST(PrintMask, FormatsValuesByThePicture) {
  const MaskCase cases[] = {
      {"\\   \\ ", "Frederick", false, "Frede "},   // text field of 5 and a blank
      {"\\   \\ ", "Al", false, "Al    "},          // blank-filled
      {"\\ \\ ", "", false, "    "},                // an empty value
      {"! ", "*", false, "* "},                     // the first character
      {"!", "", false, " "},                        // of nothing: a blank
      {"##### ", " 123", true, "  123 "},           // right-aligned
      {"##### ", "-5", true, "   -5 "},             // the minus takes a position
      {"##### ", " 12345", true, "12345 "},         // exactly five
      {"##### ", "-12345", true, "%-12345 "},       // too wide: whole, after "%"
      {"## ", " 100", true, "%100 "},
      {"##### ", " ", true, "    0 "},              // a blank slot is 0
      {"##### ", "abc", true, "    0 "},
      {"(##)", " 7", true, "( 7)"},                 // literal characters around a field
      {"\\x\\", "abc", false, "\\x\\"},             // not a field: copied as it stands
      {"\\  \\#", "abcdef", false, "abcd"},         // a second field ends the output
  };
  for (const auto& c : cases)
    EXPECT_EQ(applyMask(c.mask, c.text, c.numeric), c.shown) << "mask [" << c.mask << "]";
}

TEST(PrintOrder, GroupsInLetterOrderSlotsInSlotOrder) {
  Install inst;
  Bench b(inst, "");
  auto& m = b.mod();
  for (int k = 1; k <= 90; ++k) m.fmt.codes[static_cast<size_t>(k)] = " ";
  m.fmt.codes[1] = "B";
  m.fmt.codes[5] = "A";
  m.fmt.codes[3] = "D";
  m.fmt.codes[2] = "B";
  m.fmt.codes[7] = "a";   // lower case: not printed
  m.fmt.codes[8] = "1";   // digit: not printed
  m.fmt.codes[9] = "";    // an empty code: not printed
  m.fmt.codes[89] = "A";  // a line break keeps its place in its group
  EXPECT_EQ(klg::printOrder(m), (std::vector<int>{5, 89, 1, 2, 3}));
}

TEST(DescribeItem, HeadingsWidthsAndSwaps) {
  Install inst;
  Bench b(inst, "");
  auto& m = b.mod();
  m.listingType = 3;
  m.out.lineWidth = 78;
  // A heading wider than 19 columns keeps its first 19 characters.
  auto mail = describeItem(m, 75, 0, true);
  EXPECT_EQ(mail.width, 31);
  EXPECT_EQ(mail.heading, "Mail-Label-Line-1" + blanks(14));
  // A numeric column is headed through the five-character text field.
  auto father = describeItem(m, 9, 0, true);
  EXPECT_EQ(father.mask, "\\   \\ ");
  EXPECT_EQ(describeItem(m, 9, 0, false).mask, "##### ");
  EXPECT_TRUE(describeItem(m, 9, 0, false).numeric);
  // A line break takes the rest of the line.
  auto brk = describeItem(m, 88, 30, false);
  EXPECT_EQ(brk.width, 48);
  EXPECT_EQ(brk.mask, "!");
  // The swaps of the record-number headings.
  auto heading = [&](int type, int slot) {
    m.listingType = type;
    return describeItem(m, slot, 0, true).heading;
  };
  EXPECT_EQ(heading(3, 1), "Ped# |");
  EXPECT_EQ(heading(3, 55), "Grp# |");
  EXPECT_EQ(heading(4, 1), "Grp# |");
  EXPECT_EQ(heading(4, 55), "Ped# |");
  EXPECT_EQ(heading(4, 56), "Adr# |");
  EXPECT_EQ(heading(5, 1), "Adr# |");
  EXPECT_EQ(heading(5, 55), "Ped# |");
  EXPECT_EQ(heading(5, 56), "Grp# |");
}

TEST(DescribeItem, PreparerAndCommentFormatsOnlyInGroupListings) {
  Install inst;
  Bench b(inst, "");
  auto& m = b.mod();
  struct Case {
    int format, slot, width;
    std::string heading;
  };
  const Case cases[] = {
      {5, 27, 31, "Preparer #1 Name and Address"}, {5, 31, 31, "Preparer #2 Name and Address"},
      {5, 28, 31, " "}, {5, 33, 31, " "}, {5, 30, 19, " "}, {5, 34, 19, " "},
      {6, 27, 56, "Sources of Information"}, {6, 33, 41, "Other Marriages"},
      {6, 32, 31, "Necessary Explanations"},
  };
  for (const auto& c : cases) {
    m.listingType = 4;
    m.fmt.current = c.format;
    auto look = describeItem(m, c.slot, 0, true);
    EXPECT_EQ(look.width, c.width) << c.format << "/" << c.slot;
    EXPECT_EQ(look.heading, c.heading) << c.format << "/" << c.slot;
    EXPECT_EQ(look.mask, "\\" + blanks(static_cast<size_t>(c.width - 3)) + "\\ ");
    // The same format number in a PED listing is described by the catalogue.
    m.listingType = 3;
    const std::map<int, int> catalogue = {{27, 11}, {28, 11}, {29, 19}, {30, 11},
                                          {31, 15}, {32, 19}, {33, 11}, {34, 15}};
    EXPECT_EQ(describeItem(m, c.slot, 0, true).width, catalogue.at(c.slot)) << c.slot;
  }
}

// A catalogue entry of width w, text type.
std::string textEntry(const std::string& head, int w) {
  std::string h = head;
  h.resize(25, ' ');
  return h + (w < 10 ? "0" : "") + std::to_string(w) + "A\\" + blanks(static_cast<size_t>(w - 3)) +
         "\\ ";
}

// Opens a listing file through the settings screen (to file, compressed off).
void openListingFile(Bench& b) { klg::outputSettingsScreen(b.mod(), klg::OutputPurpose::Listing); }

void onlySlots(klg::Module& m, std::initializer_list<std::pair<int, char>> codes) {
  for (int k = 1; k <= 90; ++k) m.fmt.codes[static_cast<size_t>(k)] = " ";
  for (auto [slot, letter] : codes) m.fmt.codes[static_cast<size_t>(slot)] = std::string(1, letter);
}

TEST(ListingRun, ItemsWrapWhenTheyPassTheLineWidth) {
  Install inst;
  inst.setLine("PROGINFO.KLG", 59, "N");
  // Compressed off (78 columns), to a file.
  Bench b(inst, "15<Enter>");
  auto& m = b.mod();
  openListingFile(b);
  m.listingType = 3;
  // 40 + 38 fit in 78 columns, 40 + 39 do not; an item of 90 columns first
  // on a line ends an empty line before it.
  m.cat.entry[3] = textEntry("Forty", 40);
  m.cat.entry[5] = textEntry("ThirtyEight", 38);
  m.cat.entry[6] = textEntry("ThirtyNine", 39);
  m.cat.entry[21] = textEntry("Ninety", 90);
  // order: 21 (90, first on its line) | 3 (40), 5 (38) = 78 | 6 (39)
  onlySlots(m, {{21, 'A'}, {3, 'B'}, {5, 'B'}, {6, 'C'}});
  ListingRun run;
  run.mode = SelectionMode::Range;
  run.first = 1;
  run.last = 1;
  klg::runListing(m, run);
  std::string expected =
      kCompressedOff + kMode2Off + kMode3Off + k88Lines + pageHeading(1, " ") +
      "\r\n" + cell("Ninety", 90) + "\r\n" + cell("Forty", 40) + cell("ThirtyEight", 38) +
      "\r\n" + line({cell("ThirtyNine", 39)}) + "\r\n" +  // style N: an empty line
      "\r\n" + cell("Des Moines", 90) + "\r\n" + cell("Frederick", 40) + cell("DAVIS", 38) +
      "\r\n" + line({cell("08-15-1796", 39)}) + kEject;
  klg::closeOutput(m);
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

// A PED listing of records first..last to a file.
void listPersons(Bench& b, long first, long last) {
  openListingFile(b);
  b.mod().listingType = 3;
  ListingRun run;
  run.mode = SelectionMode::Range;
  run.first = first;
  run.last = last;
  klg::runListing(b.mod(), run);
}

TEST(ListingRun, ProgressNumbersForPrintedRecordsOnly) {
  Install inst;
  Bench b(inst, "5<Enter>");
  listPersons(b, 3, 6);  // 4 is empty
  EXPECT_EQ(b.row(1), klgtest::row80("Press the <Esc> key to abort . . ."));
  EXPECT_EQ(b.row(3), klgtest::row80(" 3  5  6 "));
}

// The numbers run on over their carries (9 to 10, 99 to 100, 199 to 200)
// and past the records that are not listed.
TEST(ListingRun, ProgressNumbersCountOnOverEveryCarry) {
  Install inst(240);
  Bench b(inst, "5<Enter>");
  listPersons(b, 8, 201);
  std::string shown;
  const std::string ped = readFile(inst.file("SAMPLE.PED"));
  for (long n = 8; n <= 201; ++n)
    if (ped[static_cast<size_t>((n - 1) * 218)] != 0) shown += " " + std::to_string(n) + " ";
  ASSERT_NE(shown.find(" 9  10 "), std::string::npos) << "the sample no longer has the records the carries need";
  ASSERT_NE(shown.find(" 99  100 "), std::string::npos);
  ASSERT_NE(shown.find(" 199  200 "), std::string::npos);
  ASSERT_LT(shown.size(), 20u * 80u);
  for (int r = 3; !shown.empty(); ++r) {
    EXPECT_EQ(b.row(r), klgtest::row80(shown.substr(0, 80))) << "row " << r;
    shown.erase(0, std::min<size_t>(80, shown.size()));
  }
}

struct InactiveCase {
  char choice;
  std::string progress;
};

TEST(ListingRun, InactiveChoiceLooksAtTheListedRecordOnly) {
  // Flags of PED 12..16: "A 1 ", "I", "A", "D", "X"; PED 47 ("A") links
  // the inactive family group 24.
  const InactiveCase cases[] = {
      {'Y', " 12  13  14  15  16  47 "},
      {'N', " 12  14  16  47 "},
      {'D', " 13  15  16 "},
  };
  for (const auto& c : cases) {
    Install inst;
    Bench b(inst, "5<Enter>");
    auto& m = b.mod();
    openListingFile(b);
    m.listingType = 3;
    // The array names the records: 12 to 16 and 47.
    int16_t numbers[] = {12, 13, 14, 15, 16, 47};
    for (int i = 0; i < 6; ++i) m.arr.entry[static_cast<size_t>(i + 1)].ped = numbers[i];
    m.arr.count = m.arr.pedCount = 6;
    m.arr.kind = klg::ArrayKind::Ped;
    ListingRun run;
    run.mode = SelectionMode::Array;
    run.first = 1;
    run.last = 6;
    run.inactive = c.choice;
    klg::runListing(m, run);
    EXPECT_EQ(b.row(3), klgtest::row80(c.progress)) << "choice " << c.choice;
  }
}

TEST(ListingRun, ArrayEntriesOutsideTheFileAreSkipped) {
  Install inst;
  Bench b(inst, "5<Enter>");
  auto& m = b.mod();
  openListingFile(b);
  m.listingType = 5;
  int16_t numbers[] = {3, 0, -2, 12, 11};  // ADR count is 11
  for (int i = 0; i < 5; ++i) m.arr.entry[static_cast<size_t>(i + 1)].adr = numbers[i];
  m.arr.adrCount = 5;
  ListingRun run;
  run.mode = SelectionMode::Array;
  run.first = 1;
  run.last = 5;
  klg::runListing(m, run);
  EXPECT_EQ(b.row(3), klgtest::row80(" 3  11 "));
}

TEST(ListingRun, EscBetweenRecordsStopsAfterTheCurrentOne) {
  Install inst;
  // The first look at the keyboard sees an ordinary key, the second Esc.
  Bench b(inst, "5<Enter><Poll:x><Poll:Esc>");
  auto& m = b.mod();
  openListingFile(b);
  m.listingType = 3;
  onlySlots(m, {{1, 'A'}});
  ListingRun run;
  run.mode = SelectionMode::All;
  run.first = 1;
  run.last = 60;
  klg::runListing(m, run);
  EXPECT_EQ(b.row(3), klgtest::row80(" 1  2 "));
  klg::endProduct(m);  // the numbered file is named when its product is done
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")),
            kCompressedOn + kMode2Off + kMode3Off + k88Lines + pageHeading(1, " ") +
                line({"Ped#  "}) + kDash + line({num(1)}) + kDash + line({num(2)}) + kDash +
                kEject);
}

TEST(ListingRun, EmptyFormatPrintsTheHeadingOnceAndStillShowsProgress) {
  Install inst;
  Bench b(inst, "5<Enter>");
  auto& m = b.mod();
  openListingFile(b);
  m.listingType = 3;
  onlySlots(m, {{7, 'a'}});
  ListingRun run;
  run.mode = SelectionMode::Range;
  run.first = 1;
  run.last = 3;
  klg::runListing(m, run);
  klg::endProduct(m);
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")),
            kCompressedOn + kMode2Off + kMode3Off + k88Lines + pageHeading(1, " ") + kEject);
  EXPECT_EQ(b.row(3), klgtest::row80(" 1  2  3 "));
}

}  // namespace
