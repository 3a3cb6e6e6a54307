// The comparisons of the scan and the layout lines, without a screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/module.h"
#include "search/search.h"

namespace {

// Each pair is put through the four tests, so exactly one of EQ, LT and GT must hold and NE must
// be the opposite of EQ. The empty string and the one-byte NUL string both sort below their
// arguments.
TEST(TextMatches, ComparesBytesAndTheShorterIsSmaller) {
  struct Case {
    std::string compared, argument;
    bool eq, lt, gt, ne;
  };
  // The NUL case gives its length, since a string built from the bare literal would end at the NUL
  // and be empty. The byte 0x84 must be compared unsigned: as a signed char it is negative and
  // would fall below "Z".
  const std::vector<Case> cases = {
      {"DAV", "DAV", true, false, false, false},
      {"DAV", "DAW", false, true, false, true},
      {"DAW", "DAV", false, false, true, true},
      // The field ended before the argument did.
      {"DA", "DAV", false, true, false, true},
      {"", "A", false, true, false, true},
      // Codes above 127 are larger than every letter.
      {"\x84", "Z", false, false, true, true},
      {"a", "A", false, false, true, true},
      {std::string("\0", 1), " ", false, true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(klg::textMatches(c.compared, c.argument, "EQ"), c.eq) << c.compared;
    EXPECT_EQ(klg::textMatches(c.compared, c.argument, "LT"), c.lt) << c.compared;
    EXPECT_EQ(klg::textMatches(c.compared, c.argument, "GT"), c.gt) << c.compared;
    EXPECT_EQ(klg::textMatches(c.compared, c.argument, "NE"), c.ne) << c.compared;
  }
}

// The pair -32768 and 32767 is the telling one: read as unsigned 16-bit values they are 32768 and
// 32767, and both results would turn round.
TEST(NumberMatches, IsSigned) {
  EXPECT_TRUE(klg::numberMatches(-1, 1, "LT"));
  EXPECT_TRUE(klg::numberMatches(-32768, 32767, "LT"));
  EXPECT_TRUE(klg::numberMatches(32767, -32768, "GT"));
  EXPECT_TRUE(klg::numberMatches(5, 5, "EQ"));
  EXPECT_FALSE(klg::numberMatches(5, 5, "NE"));
  EXPECT_TRUE(klg::numberMatches(0, 5, "NE"));
}

TEST(ChildrenMatch, TableOfTests) {
  struct Case {
    std::vector<int16_t> children;  // the first ones; the rest are 0
    int16_t number;
    std::string test;
    bool matched;
    int16_t found;
  };
  const std::vector<Case> cases = {
      {{3, 5, 17, 9}, 17, "EQ", true, 17},
      {{3, 5, 9}, 17, "EQ", false, 3},
      // Empty places hold 0, which EQ 0 finds.
      {{3}, 0, "EQ", true, 0},
      {{3, 5, 17}, 17, "NE", false, 17},
      {{3, 5, 9}, 17, "NE", true, 3},
      // No child is 0: empty places do not count for NE.
      {{3}, 0, "NE", true, 3},
      {{}, 0, "NE", true, 0},
      {{3, 5}, 1, "LT", false, 0},
      {{}, 1, "LT", false, 0},
      {{9, 4, 2}, 5, "LT", true, 4},
      // An empty place below the number is noted, the search goes on.
      {{0, 0, 4}, 5, "LT", true, 4},
      {{9, 12}, 5, "LT", false, 0},
      {{9, 12}, 10, "GT", true, 12},
      {{9, 7}, 10, "GT", false, 9},
      {{}, -1, "GT", true, 0},
      {{-3, 2}, 3, "LT", true, 2},
      // Only places below 1 under the number: the last of them stays.
      {{-3, 0, -5, 7}, 0, "LT", false, -5},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 3}, 5, "LT", true, 3},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32767}, 32766, "GT", true, 32767},
      {{-32768, 5}, -32767, "LT", false, -32768},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 20, "NE", false, 20},
  };
  for (const Case& c : cases) {
    int16_t children[20] = {};
    for (size_t i = 0; i < c.children.size(); ++i) children[i] = c.children[i];
    int16_t found = children[0];
    EXPECT_EQ(klg::childrenMatch(children, c.number, c.test, found), c.matched)
        << c.test << " " << c.number << " first " << children[0];
    EXPECT_EQ(found, c.found) << c.test << " " << c.number << " first " << children[0];
  }
  // The last place counts too.
  int16_t last[20] = {};
  last[19] = 44;
  int16_t found = 0;
  EXPECT_TRUE(klg::childrenMatch(last, 44, "EQ", found));
  EXPECT_EQ(found, 44);
}

TEST(LayoutLines, EveryDataLineIsFiftyEightCharacters) {
  klg::Platform platform;
  klg::Module m(platform);
  for (const char* style : {"LDS", "CHR", ""}) {
    m.cfg.religiousStyle = style;
    struct Layout {
      int file;
      size_t lines;
    };
    for (Layout s : {Layout{1, 16}, Layout{2, 17}, Layout{3, 11}}) {
      auto lines = klg::layoutLines(m, s.file);
      ASSERT_EQ(lines.size(), s.lines) << s.file;
      // The last line of files 1 and 3 is only the shorter prompt, so it is left out of the width
      // check. The last line of file 2 also carries a field in its right half and must be full
      // width.
      size_t data = s.file == 2 ? lines.size() : lines.size() - 1;
      for (size_t i = 0; i < data; ++i) EXPECT_EQ(lines[i].size(), 58u) << s.file << " " << i;
    }
  }
  m.cfg.religiousStyle = "CHR";
  auto grp = klg::layoutLines(m, 2);
  EXPECT_EQ(grp[4], "RELIGIOUS DATE #1     8  10  GRP USER FIELD 2      194  10");
  EXPECT_EQ(grp[16], "Press <Esc> to exit, or ..   COMMENT GRP RECORD #3 280   2");
  EXPECT_EQ(klg::layoutLines(m, 3).back(), "Press <Esc> to exit, or . .");
}

TEST(NumericPosition, ByFile) {
  struct Case {
    int file, start;
    bool numeric;
  };
  // The cases stand on both sides of the borders. For file 1 the numeric starts are 6, 173 to 180
  // and 201 to 212, so 172, 181, 200 and 213 must fail. Position 7, the second byte of the record
  // number, is not numeric either.
  const std::vector<Case> cases = {
      {1, 5, false},   {1, 6, true},    {1, 7, false},   {1, 172, false}, {1, 173, true},
      {1, 180, true},  {1, 181, false}, {1, 200, false}, {1, 201, true},  {1, 212, true},
      {1, 213, false}, {2, 6, true},    {2, 223, false}, {2, 224, true},  {2, 280, true},
      {3, 6, true},    {3, 225, false}, {3, 226, true},  {3, 229, true},  {3, 230, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(klg::numericPosition(c.file, c.start), c.numeric) << c.file << "/" << c.start;
}

}  // namespace
