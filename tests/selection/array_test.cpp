// The selection array's own operations and the .SUR number field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/search_array.h"

namespace {

using klg::ArrayKind;
using klg::SearchArray;

// One search cycle: beginResults empties the list, addMatch appends from entry 1 upward, and
// endSearch gives all three columns the final count, records the searched file and drops the
// PED-only restriction left by a load.
TEST(SearchArray, SearchResultsReplaceCountsKindAndFlag) {
  SearchArray a;
  klg::arrayClear(a);
  // An array loaded from a file: PED column only.
  a.count = 7;
  a.pedCount = 7;
  a.grpCount = 3;
  a.adrCount = 2;
  a.kind = ArrayKind::Ped;
  a.pedOnly = true;
  a.entry[1] = {11, 12, 13};
  a.entry[2] = {21, 22, 23};
  a.entry[3] = {31, 32, 33};

  klg::beginResults(a);
  EXPECT_EQ(a.count, 0);
  klg::addMatch(a, 5, 6, 7);
  // The record numbers are stored as given: -1 and the 16-bit maximum 32767 both come back
  // unchanged.
  klg::addMatch(a, -1, 0, 32767);
  klg::endSearch(a, ArrayKind::Grp);
  EXPECT_EQ(a.count, 2);
  EXPECT_EQ(a.pedCount, 2);
  EXPECT_EQ(a.grpCount, 2);
  EXPECT_EQ(a.adrCount, 2);
  EXPECT_EQ(a.kind, ArrayKind::Grp);
  EXPECT_FALSE(a.pedOnly);
  EXPECT_EQ(a.entry[1].ped, 5);
  EXPECT_EQ(a.entry[1].grp, 6);
  EXPECT_EQ(a.entry[1].adr, 7);
  EXPECT_EQ(a.entry[2].ped, -1);
  EXPECT_EQ(a.entry[2].adr, 32767);
  // Entries past the count keep what they held.
  EXPECT_EQ(a.entry[3].ped, 31);
  // Entry 0 stays zero from arrayClear, since matches are numbered from 1.
  EXPECT_EQ(a.entry[0].ped, 0);

  // A search that found nothing still names its file.
  klg::beginResults(a);
  klg::endSearch(a, ArrayKind::Adr);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.pedCount, 0);
  EXPECT_EQ(a.kind, ArrayKind::Adr);
}

TEST(SearchArray, AddMatchStopsAtTheCapacity) {
  SearchArray a;
  klg::beginResults(a);
  // The last five calls must be dropped. Because entries start at 1, the last one kept sits at
  // index kMaxEntries itself.
  for (int i = 1; i <= klg::kMaxEntries + 5; ++i)
    klg::addMatch(a, static_cast<int16_t>(i), 0, 0);
  EXPECT_EQ(a.count, klg::kMaxEntries);
  EXPECT_EQ(a.entry[klg::kMaxEntries].ped, klg::kMaxEntries);
}

TEST(SearchArray, UsableCountAndColumns) {
  SearchArray a;
  // Three different counts, so that returning the wrong column's count fails; kind None has no
  // usable entries.
  a.pedCount = 4;
  a.grpCount = 3;
  a.adrCount = 2;
  a.entry[2] = {7, 8, 9};
  EXPECT_EQ(klg::usableCount(a, ArrayKind::Ped), 4);
  EXPECT_EQ(klg::usableCount(a, ArrayKind::Grp), 3);
  EXPECT_EQ(klg::usableCount(a, ArrayKind::Adr), 2);
  EXPECT_EQ(klg::usableCount(a, ArrayKind::None), 0);
  EXPECT_EQ(klg::entryNumber(a, 2, ArrayKind::Ped), 7);
  EXPECT_EQ(klg::entryNumber(a, 2, ArrayKind::Grp), 8);
  EXPECT_EQ(klg::entryNumber(a, 2, ArrayKind::Adr), 9);
}

TEST(SurLineNumber, ColumnsFiftyOneToFiftyFive) {
  struct Case {
    std::string field;  // characters 51-55
    bool ok;
    int16_t number;
  };
  // Blank or non-numeric text reads as 0 and succeeds, 12.6 rounds to 13, and blanks after a minus
  // sign are skipped. Only values beyond 16 bits, such as 32768, fail.
  const std::vector<Case> cases = {
      {"    5", true, 5},       {"32767", true, 32767}, {"-9999", true, -9999},
      {"     ", true, 0},       {"  abc", true, 0},     {"12.6 ", true, 13},
      {"99999", false, 0},      {"32768", false, 0},    {"-   7", true, -7},
  };
  for (const Case& c : cases) {
    std::string line = std::string(50, 'x') + c.field;
    line.resize(80, ' ');
    line += "\r\n";
    int16_t n = 0;
    EXPECT_EQ(klg::surLineNumber(line, n), c.ok) << c.field;
    // On failure the value left in n is not checked.
    if (c.ok) {
      EXPECT_EQ(n, c.number) << c.field;
    }
  }
  // Column 50 and column 56 are not part of the number.
  std::string line = std::string(49, ' ') + "7" + "   12" + "3" + std::string(24, ' ');
  int16_t n = 0;
  // A field read one column too far left would be "7   1", one too far right "  123"; only columns
  // 51-55 give 12.
  ASSERT_TRUE(klg::surLineNumber(line, n));
  EXPECT_EQ(n, 12);
}

}  // namespace
