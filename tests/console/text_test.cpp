/*
 * Checks number conversion in both directions and the 80-column screen model by direct calls,
 * without a scripted module.
 */
#include <gtest/gtest.h>

#include "console/text.h"
#include "platform/screen/screen.h"

namespace {

// The place before the digits holds a blank or the minus sign, and zero counts as positive. A
// field adds a blank at the end, which stored text lacks.
TEST(NumberText, FieldsAndStoredText) {
  EXPECT_EQ(klg::numberField(12), " 12 ");
  EXPECT_EQ(klg::numberField(-5), "-5 ");
  EXPECT_EQ(klg::numberField(0), " 0 ");
  EXPECT_EQ(klg::numberText(123), " 123");
  EXPECT_EQ(klg::numberText(-32768), "-32768");
  EXPECT_EQ(klg::rightAligned(7, 5), "    7");
  EXPECT_EQ(klg::rightAligned(-12345, 5), "-12345");
}

// Blanks between digits are skipped, a fraction is rounded, and text without a leading number
// reads as 0.
TEST(NumberText, ReadingTakesTheLeadingNumber) {
  struct Case {
    const char* text;
    long value;
  } cases[] = {{"", 0},      {"x", 0},      {"  12AB", 12}, {"-5", -5},     {"1.5", 2},
               {" 1 2", 12}, {"+7", 7},     {"21", 21},     {"99999", 99999}, {"-0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(klg::readInteger(c.text), c.value);
  }
  // Values beyond 16 bits stop at the nearer end of the range.
  EXPECT_EQ(klg::readInt16("99999"), 32767);
  EXPECT_EQ(klg::readInt16("-99999"), -32768);
  EXPECT_TRUE(klg::fitsInt16(-32768));
  EXPECT_FALSE(klg::fitsInt16(32768));
}

TEST(ScreenModel, WrapsAtColumn80AndScrollsRows1To24) {
  klg::Screen s;
  klg::screenClear(s);
  klg::screenWrite(s, "top");
  klg::screenLocate(s, 25, 1);
  klg::screenWrite(s, "status");
  klg::screenLocate(s, 24, 79);
  klg::screenWrite(s, "ab");  // column 80 wraps onto the next line: a scroll
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(klg::screenRowText(s, 23).substr(78), "ab");
  EXPECT_EQ(klg::screenRowText(s, 1), std::string(80, ' '));  // "top" scrolled away
  EXPECT_EQ(klg::screenRowText(s, 25).substr(0, 6), "status");  // row 25 stays
  // This scrolls once more, so "ab" moves from row 23 to row 22.
  klg::screenNewLine(s);
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(klg::screenRowText(s, 22).substr(78), "ab");
}

}  // namespace
