// Page breaks: a listing closes its page when the page line counter reaches
// the page-eject line, which a listing starts ten lines early.
#include <gtest/gtest.h>

#include "listing/listing_support.h"

namespace {

using namespace listingtest;
using klgtest::Install;
using klgtest::readFile;
using klgtest::runModule;

// Format 8 prints only the record number; no record separators.
void recordNumbersOnly(const Install& inst) {
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "N");
  inst.setLine("PROGINFO.KLG", 58, "8");
  inst.setLine("PROGINFO.KLG", 59, "N");
  klgtest::writeFile(inst.file("FDRIVERS.KLG"), driverFile({format("NUMBERS", {{1, 'A'}})}));
}

std::string recordLines(std::initializer_list<std::pair<int, int>> ranges) {
  std::string out;
  for (auto [from, to] : ranges)
    for (int n = from; n <= to; ++n) out += line({num(n)});
  return out;
}

const std::string kStart = kCompressedOn + kMode2Off + kMode3Off + k88Lines;
// The column headings, then an empty line (separator style "N").
const std::string kHeadings = line({"Ped#  "}) + "\r\n";

TEST(Pages, EjectAfter63LinesBreaksAListingAt53) {
  Install inst;  // 60 persons; records 4, 31 and 50 are empty
  recordNumbersOnly(inst);
  // Eject after 63 lines, to a file, all records.
  runModule(inst.dir.path, "3" "7" "5<Enter>" "2");
  // A page: 4 heading lines, 2 column-heading lines, then records until
  // the counter reaches 53: 47 records.
  std::string expected = kStart + pageHeading(1, " ") + kHeadings +
                         recordLines({{1, 3}, {5, 30}, {32, 49}}) + kEject + pageHeading(2, " ") +
                         kHeadings + recordLines({{51, 60}}) + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

TEST(Pages, EjectAfter85LinesBreaksAListingAt75) {
  Install inst(100);  // records 4, 31, 50, 67 and 85 are empty
  recordNumbersOnly(inst);
  runModule(inst.dir.path, "3" "5<Enter>" "2");
  // 69 records fill the first page: 6 + 69 = 75; after 74 lines it goes on.
  std::string expected = kStart + pageHeading(1, " ") + kHeadings +
                         recordLines({{1, 3}, {5, 30}, {32, 49}, {51, 66}, {68, 73}}) + kEject +
                         pageHeading(2, " ") + kHeadings + recordLines({{74, 84}, {86, 100}}) +
                         kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

TEST(Pages, EveryRunOfOneVisitStartsAtPageOne) {
  Install inst;
  recordNumbersOnly(inst);
  // Two runs into the same file: range 1 to 2, then range 3 to 3.
  runModule(inst.dir.path, "3" "5<Enter>" "11<Enter>2<Enter>" "13<Enter>3<Enter>");
  std::string one = kStart + pageHeading(1, " ") + kHeadings + recordLines({{1, 2}}) + kEject;
  std::string two = kStart + pageHeading(1, " ") + kHeadings + recordLines({{3, 3}}) + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), one + two);
}

TEST(Pages, TwoLineBreaksInARowPrintTwoBlanksOnOneLine) {
  Install inst;
  recordNumbersOnly(inst);
  klgtest::writeFile(inst.file("FDRIVERS.KLG"),
                     driverFile({format("BREAKS", {{88, 'A'}, {89, 'A'}, {1, 'B'}})}));
  runModule(inst.dir.path, "3" "5<Enter>" "11<Enter>1<Enter>");
  std::string expected = kStart + pageHeading(1, " ") + "  \r\n" + kHeadings + "  \r\n" +
                         line({num(1)}) + kEject;
  EXPECT_EQ(readFile(inst.file("PRINTSPC.1")), expected);
}

}  // namespace
