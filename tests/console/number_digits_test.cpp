// Number texts written into reused storage say what std::to_string says,
// at every digit count and at both ends of the range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "console/text.h"

namespace {

TEST(DecimalDigits, EveryDigitCountAndBothEnds) {
  for (long v : {0L, 7L, 9L, 10L, 42L, 99L, 100L, 101L, 999L, 1000L, 9999L, 10000L, 32767L, 99999L,
                 100000L, -1L, -9L, -10L, -99L, -100L, -9999L, -10000L, -32768L, LONG_MAX, LONG_MIN}) {
    char buf[24];
    char* end = buf + sizeof buf;
    std::string digits(klg::decimalDigits(v, end), end);
    EXPECT_EQ(digits, std::to_string(v));
    std::string text = "x";
    klg::appendNumberText(text, v);
    EXPECT_EQ(text, "x" + std::string(v < 0 ? "" : " ") + std::to_string(v));
  }
}

TEST(DecimalDigits, RightAlignedPadsUpToTheWidthAndNeverCuts) {
  struct Case {
    long value;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {5, 5, "    5"}, {12345, 5, "12345"}, {123456, 5, "123456"}, {-1234, 5, "-1234"},
      {-12345, 5, "-12345"}, {3, 0, "3"}, {0, 1, "0"}, {8, 60, nullptr},
  };
  for (const Case& c : cases) {
    std::string out = "#";
    klg::appendRightAligned(out, c.value, c.width);
    std::string expected = c.shown ? c.shown : std::string(59, ' ') + "8";
    EXPECT_EQ(out, "#" + expected) << c.value << " in " << c.width;
  }
}

}  // namespace

namespace {

// Plain number texts and every shape around them read as the leading
// number, blanks skipped and rounded.
TEST(ReadInteger, PlainNumbersAndTheShapesAroundThem) {
  struct Case {
    const char* text;
    long value;
  };
  const Case cases[] = {
      {" 123", 123},        {"-5", -5},           {"0", 0},
      {"-0", 0},            {"\t7", 7},           {"  -32768", -32768},
      {"999999999", 999999999}, {"1234567890", 1234567890}, {"1 2", 12},
      {"12a", 12},          {"+5", 5},            {"-", 0},
      {"", 0},              {" ", 0},             {"2.5", 3},
      {"-2.5", -3},         {"12 ", 12},          {"99999999999", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(klg::readInteger(c.text), c.value) << "[" << c.text << "]";
}

}  // namespace

namespace {

// The module's own rounding gives what the maths library's std::round gives:
// halves away from zero, the sign of a zero, the whole numbers from 2^52 up
// and what is no number.
TEST(RoundHalfAway, GivesWhatStdRoundGives) {
  const double cases[] = {0.0,   -0.0, 0.4,  -0.4,   0.5,   -0.5, 1.5,  -1.5, 2.5, -2.5,
                          2.4999, 0.49999999999999994, -0.49999999999999994, 32767.5,
                          -32768.5, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                          4503599627370497.0, 1e300, -1e300, HUGE_VAL, -HUGE_VAL};
  for (double v : cases) {
    double mine = klg::roundHalfAway(v), theirs = std::round(v);
    EXPECT_EQ(mine, theirs) << v;
    EXPECT_EQ(std::signbit(mine), std::signbit(theirs)) << v;
  }
  EXPECT_TRUE(std::isnan(klg::roundHalfAway(std::nan(""))));
}

}  // namespace
