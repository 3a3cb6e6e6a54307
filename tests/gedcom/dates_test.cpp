#include <gtest/gtest.h>

#include "gedcom/dates.h"

namespace {

struct DateCase {
  const char* name;
  const char* text;
  // Sets the order of an all-number date: 3-4 before a year is 3 APR when true and 4 MAR when
  // false. The other order is not tried when the chosen one fails, so 25-12-1890 with false
  // becomes a phrase.
  bool dayFirst;
  // The whole expected result; a phrase is written here with its parentheses, as in (13-01-1890).
  const char* gedcom;
};

class Dates : public testing::TestWithParam<DateCase> {};

TEST_P(Dates, BecomeGedcomDatesOrPhrases) {
  const DateCase& c = GetParam();
  EXPECT_EQ(klg::gedcomDate(c.text, c.dayFirst), c.gedcom) << c.text;
}

const DateCase kDates[] = {
    {"SystemsOwnForm", "03-15-1850", false, "15 MAR 1850"},
    {"SlashesNoZeros", "3/5/1850", false, "5 MAR 1850"},
    {"DotsBetween", "12.2.1852", false, "2 DEC 1852"},
    {"DayMonthNameYear", "4 MAR 1890", false, "4 MAR 1890"},
    {"FullMonthName", "4 March 1890", false, "4 MAR 1890"},
    {"SeptAbbreviation", "9 Sept 1890", false, "9 SEP 1890"},
    {"MonthNameFirst", "Mar 4, 1890", false, "4 MAR 1890"},
    {"MonthYear", "MAY 1879", false, "MAY 1879"},
    {"NumericMonthYear", "05-1879", false, "MAY 1879"},
    {"YearOnly", "1891", false, "1891"},
    {"ThreeDigitYear", "987", false, "987"},
    {"UnknownDayAndMonthAsZeros", "00-00-1850", false, "1850"},
    {"UnknownDayAsZero", "03-00-1850", false, "MAR 1850"},
    {"About", "ABT 1920", false, "ABT 1920"},
    {"AboutWritten", "about 1920", false, "ABT 1920"},
    {"Circa", "ca 1850", false, "ABT 1850"},
    {"CircaDotted", "c. 1850", false, "ABT 1850"},
    {"TrailingQuestionMark", "1920?", false, "ABT 1920"},
    {"QuestionMarkAfterBlank", "MAR 1920 ?", false, "ABT MAR 1920"},
    {"Before", "BEF 1885", false, "BEF 1885"},
    {"BeforeWritten", "before 3-4-1885", false, "BEF 4 MAR 1885"},
    {"After", "aft 1900", false, "AFT 1900"},
    {"Estimated", "EST 1700", false, "EST 1700"},
    {"Calculated", "CAL 1777", false, "CAL 1777"},
    {"QualifiedYearLowest", "AFT 1000", false, "AFT 1000"},
    {"QualifiedYearHighest", "EST 9999", false, "EST 9999"},
    {"QualifiedYearLeadingZero", "ABT 0850", false, "ABT 850"},
    {"QualifiedThreeDigitYear", "BEF 185", false, "BEF 185"},
    {"QualifiedFiveDigitYear", "ABT 18500", false, "(ABT 18500)"},
    {"QualifiedYearWithLetter", "CAL 185A", false, "(CAL 185A)"},
    {"QualifiedYearAfterDash", "ABT-1850", false, "ABT 1850"},
    {"UnknownQualifierAndYear", "ABX 1850", false, "(ABX 1850)"},
    {"DayFirstOrder", "25-12-1890", true, "25 DEC 1890"},
    {"DayFirstSmallDay", "3-4-1890", true, "3 APR 1890"},
    {"MonthFirstRefusesMonth25", "25-12-1890", false, "(25-12-1890)"},
    {"LeapDay", "02-29-1896", false, "29 FEB 1896"},
    {"NoLeapDayIn1900", "02-29-1900", false, "(02-29-1900)"},
    {"LastDayOfApril", "04-30-1890", false, "30 APR 1890"},
    {"NoThirtyFirstOfApril", "04-31-1890", false, "(04-31-1890)"},
    {"MonthThirteen", "13-01-1890", false, "(13-01-1890)"},
    {"TwoDigitYear", "3-4-90", false, "(3-4-90)"},
    {"FiveDigitYear", "12345", false, "(12345)"},
    {"YearZero", "0", false, "(0)"},
    {"MixedSeparators", "3-4/1890", false, "(3-4/1890)"},
    {"Words", "spring 1860", false, "(spring 1860)"},
    {"Unknown", "unknown", false, "(unknown)"},
    {"TwoQualifiers", "ABT 1920?", false, "(ABT 1920?)"},
    {"ParenthesesKeptAsBrackets", "(1850)", false, "([1850])"},
    {"Padding", "  1850    ", false, "1850"},
    {"SystemsOwnFormLeadingZeros", "01-09-0850", false, "9 JAN 850"},
    {"SystemsOwnFormTwoDigitDay", "10-10-1850", false, "10 OCT 1850"},
    {"SystemsOwnFormDayFirst", "05-03-1850", true, "5 MAR 1850"},
    {"SystemsOwnFormYearZero", "03-15-0000", false, "(03-15-0000)"},
    {"SystemsOwnFormLetter", "03-15-18x0", false, "(03-15-18x0)"},
    {"BlanksRepeated", "ABT  4  MAR  1850", false, "ABT 4 MAR 1850"},
    {"QualifierAndThreeParts", "bef 4 mar 1850", false, "BEF 4 MAR 1850"},
    {"FiveParts", "ABT 4 MAR 1850 1", false, "(ABT 4 MAR 1850 1)"},
    {"FourPartsWithoutQualifier", "1 4 MAR 1850", false, "(1 4 MAR 1850)"},
    {"DualYear", "1850/51", false, "1850/51"},
    {"DualYearAcrossCenturies", "1899/00", false, "1899/00"},
    {"DualYearWithDayAndMonth", "4 MAR 1750/51", false, "4 MAR 1750/51"},
    {"DualYearAbout", "ABT 1750/51", false, "ABT 1750/51"},
    {"DualYearNotTheNext", "1850/52", false, "(1850/52)"},
    {"RangeOfYears", "1850-1860", false, "BET 1850 AND 1860"},
    {"RangeWithBlanks", "1850 - 1860", false, "BET 1850 AND 1860"},
    {"RangeShortEnd", "1850-60", false, "BET 1850 AND 1860"},
    {"RangeBackwards", "1860-1850", false, "(1860-1850)"},
    {"RangeShortEndBefore", "1895-05", false, "(1895-05)"},
    {"RangeOfOneYear", "1850-1850", false, "(1850-1850)"},
    {"RangeWithQualifier", "ABT 1850-1860", false, "(ABT 1850-1860)"},
    {"IsoDate", "1850-03-04", false, "4 MAR 1850"},
    {"IsoDateDayFirstTheSame", "1850-03-04", true, "4 MAR 1850"},
    {"IsoDateLastDayOfFebruary", "1896-02-29", false, "29 FEB 1896"},
    {"IsoDateNoSuchDay", "1900-02-29", false, "(1900-02-29)"},
    {"IsoDateMonthThirteen", "1850-13-04", false, "(1850-13-04)"},
    {"IsoDateUnknownDay", "1850-03-00", false, "MAR 1850"},
    {"StatusWordIsAPhraseHere", "COMPLETED", false, "(COMPLETED)"},
    {"Empty", "", false, ""},
    {"OnlyBlanks", "          ", false, ""},
};

// The row's name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Notations, Dates, testing::ValuesIn(kDates),
                         [](const testing::TestParamInfo<DateCase>& i) { return i.param.name; });

struct StatusCase {
  const char* text;
  klg::Ordinance ordinance;
  const char* status;
};

TEST(LdsStatus, EachOrdinanceTakesItsOwnValues) {
  using klg::Ordinance;
  const StatusCase cases[] = {
      {"CHILD", Ordinance::Baptism, "CHILD"},
      {"Completed", Ordinance::Baptism, "COMPLETED"},
      {"comp.", Ordinance::Endowment, "COMPLETED"},
      {"INFANT", Ordinance::Endowment, "INFANT"},
      {"INFANT", Ordinance::Baptism, ""},
      {"BIC", Ordinance::ChildSealing, "BIC"},
      {"BIC", Ordinance::Baptism, ""},
      {"BIC", Ordinance::SpouseSealing, ""},
      {"CHILD", Ordinance::ChildSealing, ""},
      {"DNS", Ordinance::SpouseSealing, "DNS"},
      {"DNS/CAN", Ordinance::SpouseSealing, "DNS/CAN"},
      {"DNS", Ordinance::Endowment, ""},
      {"CANCELLED", Ordinance::SpouseSealing, "CANCELED"},
      {"SUBMITTED", Ordinance::ChildSealing, "SUBMITTED"},
      {"subm", Ordinance::SpouseSealing, "SUBMITTED"},
      {"STILLBORN", Ordinance::Endowment, "STILLBORN"},
      {"STILLBORN", Ordinance::SpouseSealing, ""},
      {"PRE-1970", Ordinance::Baptism, "PRE-1970"},
      {"UNCLEARED", Ordinance::SpouseSealing, "UNCLEARED"},
      {"EXCLUDED", Ordinance::Endowment, "EXCLUDED"},
      {"1850", Ordinance::Baptism, ""},
      {"CHILDREN", Ordinance::Baptism, ""},
      {"", Ordinance::Baptism, ""},
  };
  for (const StatusCase& c : cases)
    EXPECT_EQ(klg::ldsStatus(c.text, c.ordinance), c.status) << c.text << " " << static_cast<int>(c.ordinance);
}

TEST(NumericDates, ThreeGroupsOfDigitsOnly) {
  for (const char* yes : {"03-15-1850", "15.3.1850", "1850/03/04", "3 4 1850"}) EXPECT_TRUE(klg::numericDate(yes)) << yes;
  for (const char* no : {"1850", "03-1850", "4 MAR 1850", "1-2-3-4", "ABT 3-4-1850", ""})
    EXPECT_FALSE(klg::numericDate(no)) << no;
}

}  // namespace
