// Whole listing files, byte for byte, against files written by hand from
// the record data of the sample installation and the catalogue layout.
#include <gtest/gtest.h>

#include "listing/listing_support.h"

namespace {

using namespace listingtest;
using klgtest::Install;
using klgtest::readFile;
using klgtest::runModule;

// The control strings before the first page heading. The two differ only in the compressed
// setting: a test whose keys include the "1" that turns it off expects kStartNormal, the others
// kStartCompressed.
const std::string kStartCompressed = kCompressedOn + kMode2Off + kMode3Off + k88Lines;
const std::string kStartNormal = kCompressedOff + kMode2Off + kMode3Off + k88Lines;

// An installation that asks neither the inactive questions nor the
// format-number question; the heading names the format.
void quiet(const Install& inst, const std::string& named = "Y") {
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, named);
}

// The title is passed blank-filled to ten characters, so format 2 reads ", Format = 2 (PED ONLY
// ), File = PED/GRP/ADR".
std::string info(int format, const std::string& title, const std::string& file) {
  return ", Format = " + std::to_string(format) + " (" + title + "), File = " + file;
}

TEST(ListingFiles, PedRecordsThroughThePedFormat) {
  Install inst;
  quiet(inst);
  // Format 2; item 3; to a file; range 3 to 5 (record 4 is empty).
  runModule(inst.dir.path, "62<Enter>3" "5<Enter>" "13<Enter>5<Enter>");
  ASSERT_TRUE(klgtest::exists(inst.file("PRINTSPC.1")));
  // Cells run on until the next would pass the line width: the first heading line is 124 columns,
  // and the 19 of Birth-Town would make 143. The data cells have the widths of their headings, so
  // the records break at the same places.
  std::string expected =
      kStartCompressed + pageHeading(1, info(2, "PED ONLY  ", "PED/GRP/ADR")) +
      line({"Ped#  ", "Typ ", "Act ", "Edt ", "Sex ", "First-Name   ", "Middle     ",
            "Last-Name      ", "Birth-Date ", "Marr-Date1 ", "Death-Date ", "Fath# ", "Moth# ",
            "Sp#1  ", "Sp#2  ", "Sp#3  "}) +
      line({"Birth-Town         ", "B-County   ", "B-St/Country   ", "Death-Town         ",
            "D-County   ", "D-St/Country   ", "Marr-Date2 ", "Marr-Date3 ", "* ", "Grp#  ",
            "Adr#  ", "* "}) +
      line({"OCCUPATION     ", "Cht#1 ", "Cht#2 ", "Cht#3 "}) + kDash +
      // record 3: no family group and no address
      line({num(3), "P   ", "A   ", "    ", "M   ", "Edward       ", "Marie      ",
            "DAVIS          ", "06-01-1818 ", blanks(11), blanks(11), num(1), num(2), num(0),
            num(0), num(0)}) +
      line({"Lancaster          ", "Lancaster  ", "Pennsylvania   ", "Lancaster          ",
            "Lancaster  ", "Pennsylvania   ", blanks(11), blanks(11), "* ", num(0), num(0),
            "* "}) +
      line({"Seamstress     ", num(1), num(0), num(0)}) + kDash +
      // record 5: blank edit flags
      line({num(5), "P   ", "    ", "    ", "M   ", "Daniel       ", "Lee        ",
            "DAVIS          ", "12-08-1819 ", "12-15-1843 ", "07-09-1904 ", num(1), num(2),
            num(9), num(0), num(0)}) +
      line({"Bremen             ", "Bremen     ", "Germany        ", "Provo              ",
            "Utah       ", "Utah           ", blanks(11), blanks(11), "* ", num(5), num(2),
            "* "}) +
      line({"Seamstress     ", num(1), num(0), num(0)}) + kDash + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

TEST(ListingFiles, FamilyGroupsThroughTheGroupFormatSkipOtherKinds) {
  Install inst;
  quiet(inst);
  // Format 3; item 4; compressed off; to a file; range 1 to 3 (2 is a preparer).
  runModule(inst.dir.path, "63<Enter>4" "1" "5<Enter>" "11<Enter>3<Enter>");
  // Builds the six lines of one family group and the kDash after them. Children 3, 5, 6, 7 and 8
  // in the first of the 20 child columns and preparer 2 are fixed here because both groups listed
  // have them; the rest is passed in. The texts must be 18 cells in column order, as t is read up
  // to t[17].
  auto groupLines = [](const std::string& number, const std::string& flags,
                       const std::string& edit, const std::string& ped, const std::string& adr,
                       std::initializer_list<std::string> texts) {
    std::vector<std::string> t(texts);
    return line({num(std::stol(number)), "G   ", flags, edit, num(3), num(5), num(6), num(7),
                 num(8), num(0), num(0), num(0), num(0), num(0)}) +
           line({num(0), num(0), num(0), num(0), num(0), num(0), num(0), num(0), num(0),
                 num(0), "* ", ped, adr, "* "}) +
           line({num(2), num(0), num(0), num(0), t[0], t[1], t[2], t[3]}) +
           line({t[4], t[5], t[6], t[7], t[8]}) +
           line({t[9], t[10], t[11], t[12], t[13], t[14]}) + line({t[15], t[16], t[17]}) + kDash;
  };
  // With compressed off a line holds 78 columns, which the first heading line fills exactly: 18
  // for number and flags and ten child cells of 6. The second stops at 76, as another 6 would make
  // 82. Group 2 leaves no trace, not even a kDash.
  std::string expected =
      kStartNormal + pageHeading(1, info(3, "GRP ONLY  ", "GRP Only")) +
      // slot 1 is headed like slot 55 and slot 55 like slot 1
      line({"Grp#  ", "Typ ", "Act ", "Edt ", "Ch#01 ", "Ch#02 ", "Ch#03 ", "Ch#04 ", "Ch#05 ",
            "Ch#06 ", "Ch#07 ", "Ch#08 ", "Ch#09 ", "Ch#10 "}) +
      line({"Ch#11 ", "Ch#12 ", "Ch#13 ", "Ch#14 ", "Ch#15 ", "Ch#16 ", "Ch#17 ", "Ch#18 ",
            "Ch#19 ", "Ch#20 ", "* ", "Ped#  ", "Adr#  ", "* "}) +
      line({"Prep# ", "Cmt#1 ", "Cmt#2 ", "Cmt#3 ", "Baptz-Date ", "Chr-Date   ",
            "Chr-Place-Town     ", "Chr-County "}) +
      line({"Chr-St/Country ", "Marr-Town          ", "M-County   ", "M-St/Country   ",
            "Bur-Date   "}) +
      line({"Bur-Town           ", "Bur-County ", "Bur-St/Country ", "SldParDate ", "SldParTmpl ",
            "Endow-Date "}) +
      line({"Endow-Tmpl ", "SldSpoDate ", "SldSpoTmpl "}) + kDash +
      groupLines("1", "A   ", "V   ", num(1), num(1),
                 {cell("", 11), cell("09-01-1796", 11), cell("Des Moines", 19), cell("Polk", 11),
                  cell("Iowa", 15), cell("Des Moines", 19), cell("Polk", 11), cell("Iowa", 15),
                  cell("12-24-1875", 11), cell("Des Moines", 19), cell("Polk", 11),
                  cell("Iowa", 15), blanks(11), blanks(11), blanks(11), blanks(11), blanks(11),
                  blanks(11)}) +
      groupLines("3", "A   ", "    ", num(2), num(1),
                 {cell("", 11), cell("08-07-1795", 11), cell("Provo", 19), cell("Utah", 11),
                  cell("Utah", 15), cell("Des Moines", 19), cell("Polk", 11), cell("Iowa", 15),
                  cell("12-12-1857", 11), cell("Madison", 19), cell("Dane", 11),
                  cell("Wisconsin", 15), cell("01-24-1835", 11), cell("IDAHO FLS", 11),
                  cell("08-01-1816", 11), cell("LOGAN", 11), cell("06-16-1817", 11),
                  cell("SALT LAKE", 11)}) +
      kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

TEST(ListingFiles, PreparerFormatPrintsOnlyPreparersWithItsOwnColumns) {
  Install inst;
  quiet(inst, "N");
  // In the keys, 6 and 5<Enter> pick the format, 4 starts the group listing, 5<Enter> sends it to
  // a file, and 1 chooses a range whose ends are 1 and 3. Format 5 takes preparers only, so the
  // family groups 1 and 3 are passed over.
  runModule(inst.dir.path, "65<Enter>4" "5<Enter>" "11<Enter>3<Enter>");
  // Each preparer takes three cells of 31 and one of 19, headed over the first only. The first
  // line has 18 + 93 = 111 columns; 19 more would make 130, too wide even for a compressed line,
  // so the telephone cell opens the next.
  std::string expected =
      kStartCompressed + pageHeading(1, " ") +
      line({"Grp#  ", "Typ ", "Act ", "Edt ", cell("Preparer #1 Name and Address", 31),
            blanks(31), blanks(31)}) +
      line({blanks(19), cell("Preparer #2 Name and Address", 31), blanks(31), blanks(31)}) +
      line({blanks(19)}) + kDash +
      line({num(2), "P   ", "A   ", "    ", cell("Louisa MILLER", 31), cell("108 Mill Lane", 31),
            cell("Lancaster, PA  17602", 31)}) +
      line({cell("(717) 555-1371", 19), cell("Hannah WALKER", 31), cell("954 Spring Street", 31),
            cell("Provo, UT  84601", 31)}) +
      line({cell("(801) 555-2071", 19)}) + kDash + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

TEST(ListingFiles, CommentFormatPrintsOnlyCommentsWithItsOwnColumns) {
  Install inst;
  quiet(inst, "N");
  // Range 15 to 17: 15 is a family group, 16 and 17 are comments.
  runModule(inst.dir.path, "66<Enter>4" "5<Enter>" "115<Enter>17<Enter>");
  // Comments 16 and 17 share both source lines and the first explanation, so these cells are built
  // once. As 18 + 56 + 56 = 130 does not fit, the second source goes to the next line.
  std::string sources1 = cell("County courthouse, marriage book B", 56);
  std::string sources2 = cell("See also the notes on John DAVIS", 56);
  std::string explain = cell("Two families mixed up once", 31);
  // The marriage text ends in "cou" at its fortieth character, since a column of 41 holds 40 and a
  // blank. Empty fields still print as blank cells, which keeps later columns in place.
  std::string expected =
      kStartCompressed + pageHeading(1, " ") +
      line({"Grp#  ", "Typ ", "Act ", "Edt ", cell("Sources of Information", 56)}) +
      line({cell("Sources of Information", 56), cell("Other Marriages", 41)}) +
      line({cell("Other Marriages", 41), cell("Necessary Explanations", 31),
            cell("Necessary Explanations", 31)}) +
      kDash +
      line({num(16), "C   ", "A   ", "    ", sources1}) +
      line({sources2, cell("Second marriage recorded in the next cou", 41)}) +
      line({blanks(41), explain, cell("Checked against the census", 31)}) + kDash +
      line({num(17), "C   ", "A   ", "    ", sources1}) + line({sources2, blanks(41)}) +
      line({cell("No record of a further marriage", 41), explain, blanks(31)}) + kDash + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

TEST(ListingFiles, AddressesThroughTheAddressFormat) {
  Install inst;
  quiet(inst);
  // Format 4; item 5; range 4 to 6 (address 5 is empty).
  runModule(inst.dir.path, "64<Enter>5" "5<Enter>" "14<Enter>6<Enter>");
  // Address 6 is listed although its Act flag is D, as no question about inactive records narrows
  // the range. The six cells of 15 after the flags bring the first line to 108 columns, so the
  // first label of 31 goes to the next.
  std::string expected =
      kStartCompressed + pageHeading(1, info(4, "ADR ONLY  ", "ADR Only")) +
      // slot 1 is headed like slot 56, slot 56 like 55 and slot 55 like slot 1
      line({"Adr#  ", "Typ ", "Act ", "Edt ", "RELATIONSHIP   ", "ALT PHONE      ",
            "BIRTHDAY       ", "NEWSLETTER     ", "FAMILY ASSN    ", "REMARKS        "}) +
      line({cell("Mail-Label-Line-1", 31), cell("Mail-Label-Line-2", 31),
            cell("Mail-Label-Line-3", 31), cell("Mail-Label-Line-4", 31)}) +
      line({"Phone          ", "Lbl ", "* ", "Ped#  ", "Grp#  ", "* "}) + kDash +
      line({num(4), "A   ", "A   ", "    ", blanks(15), cell("(801) 555-0100", 15),
            cell("Benjamin 02-20", 15), cell("N", 15), cell("Member", 15), cell("Estate", 15)}) +
      line({cell("Mr. & Mrs. Benjamin BRANDT", 31), cell("718 Church Road", 31),
            cell("Ogden, UT  84401", 31), blanks(31)}) +
      line({cell("(801) 555-8019", 15), "N   ", "* ", num(17), num(0), "* "}) + kDash +
      line({num(6), "A   ", "D   ", "    ", cell("Aunt", 15), blanks(15), cell("Thomas 05-01", 15),
            cell("Y", 15), cell("Member", 15), cell("Estate", 15)}) +
      line({cell("Mr. & Mrs. Thomas PARKER", 31), cell("2911 Park Avenue", 31),
            cell("Provo, UT  84601", 31), blanks(31)}) +
      line({cell("(801) 555-4380", 15), "N   ", "* ", num(19), num(0), "* "}) + kDash + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

// A format of its own: groups A, C, D and F (no B, no E), line breaks on
// slots 88, 89 and 90, a lower-case letter and a digit that print nothing,
// fields of the linked family group and address, and a father number
// (patched to -12345) too wide for its five positions.
TEST(ListingFiles, CustomFormatWithLineBreaksGroupsAndAnOverflowingNumber) {
  Install inst;
  quiet(inst);
  inst.setLine("PROGINFO.KLG", 58, "8");
  // With S an empty line follows the headings and each record, where the listings above have
  // kDash.
  inst.setLine("PROGINFO.KLG", 59, "S");
  // Items print by letter and within a letter by slot number, not in the order given here: 3, 5,
  // 88 make the first line and 1, 9, 89 the second. The unused letters B and E leave no gap.
  klgtest::writeFile(inst.file("FDRIVERS.KLG"),
                     driverFile({format("MY FORMAT", {{3, 'A'}, {5, 'A'}, {88, 'A'}, {1, 'C'},
                                                      {9, 'C'}, {89, 'C'}, {12, 'D'}, {32, 'D'},
                                                      {74, 'D'}, {75, 'D'}, {90, 'D'}, {56, 'F'},
                                                      {2, 'a'}, {4, '1'}})}));
  // Record 3 follows two records of 218 bytes and its father number is 172 bytes in, at 436 + 172
  // = 608. The low byte comes first: 0xCFC7 is 53191, and less 65536 that is -12345.
  patchRecord(inst, "SAMPLE.PED", 2 * 218 + 172, std::string("\xc7\xcf", 2));  // -12345
  // Item 3, compressed off, to a file, range 2 to 3.
  runModule(inst.dir.path, "3" "1" "5<Enter>" "12<Enter>3<Enter>");
  std::string blankLine = "\r\n";
  // A line break prints as a single blank and ends its line; group F has none and ends with the
  // last item. In record 2 the 3 under Ch#01 is the first child of family group 3, not the group's
  // number. The -12345 needs six positions, so it stands whole after "%" and its cell grows from 6
  // to 8 columns.
  std::string expected =
      kStartNormal + pageHeading(1, info(8, "MY FORMAT ", "PED/GRP/ADR")) +
      line({"First-Name   ", "Last-Name      ", " "}) + line({"Ped#  ", "Fath# ", " "}) +
      line({"Ch#01 ", "Marr-Town          ", "* ", cell("Mail-Label-Line-1", 31), " "}) +
      line({"Adr#  "}) + blankLine +
      // record 2 links family group 3 and address 1
      line({"Martha       ", "WEBER          ", " "}) + line({num(2), num(0), " "}) +
      line({num(3), cell("Des Moines", 19), "* ", cell("Mr. & Mrs. Frederick DAVIS", 31), " "}) +
      line({num(1)}) + blankLine +
      // record 3 links nothing; its father number overflows
      line({"Edward       ", "DAVIS          ", " "}) + line({num(3), "%-12345 ", " "}) +
      line({num(0), blanks(19), "* ", blanks(31), " "}) + line({num(0)}) + blankLine + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

}  // namespace
