#include "gedcom/persons.h"

#include <gtest/gtest.h>

#include <set>

#include "family.h"
#include "validity.h"

namespace {

using klg::LivingPersons;
using klg::Planned;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct LivingCase {
  const char* birth;
  const char* christening;
  bool deathOrBurial;
  bool living;
};

TEST(LivingRule, EachClauseAndTheYearOnEitherSideOfTheLimit) {
  // This year is 2027: 1917 is the last birth year that counts as living.
  const LivingCase cases[] = {
      {"1917", "", false, true},
      {"1916", "", false, false},
      {"03-04-1917", "", false, true},
      {"12-31-1916", "", false, false},
      {"1990", "", true, false},           // a death or burial recorded
      {"", "", false, true},               // undated
      {"", "", true, false},
      {"", "1800", false, false},          // the christening where no birth year
      {"", "2001", false, true},
      {"1850", "2001", false, false},      // the birth year first
      {"early 1860", "", false, true},     // a date phrase holds no year
      {"BIC", "1850", false, false},
      {"AFT 1900", "", false, true},       // no upper bound
      {"BEF 1917", "", false, true},
      {"BEF 1916", "", false, false},
      {"ABT 1916", "", false, false},
      {"2090", "", false, true},           // a year to come counts as recent
  };
  for (const LivingCase& c : cases) {
    klg::LifeFacts facts{c.birth, c.christening, c.deathOrBurial};
    EXPECT_EQ(klg::isLiving(facts, 2027, false), c.living) << c.birth << " | " << c.christening;
  }
}

TEST(LivingRule, LatestYearOfADateValue) {
  const std::pair<const char*, int> cases[] = {
      {"4 MAR 1890", 1890},      {"ABT 850", 850},          {"(1890 or so)", klg::kNoYear},
      {"", klg::kNoYear},        {"INT 1850 (ca 50)", 1850}, {"FROM 1850 TO 1860", 1860},
      {"BET 1861 AND 1851", 1861}, {"AFT 1900", klg::kOpenYear}, {"1850/51", 1850},
      {"MAR 1871", 1871}};
  for (const auto& [value, year] : cases) EXPECT_EQ(klg::latestYear(value), year) << value;
}

TEST(LivingRule, TodayFromAMonthDayYearDate) {
  EXPECT_EQ(klg::yearOfDate("06-15-2027"), 2027);
  EXPECT_EQ(klg::yearOfDate("12-31-1999"), 1999);
  for (const char* bad : {"", "2027-06-15", "13-01-2027", "06-00-2027", "06-15-27", "06-15-2O27"})
    EXPECT_EQ(klg::yearOfDate(bad), klg::kNoYear) << bad;
}

klg::PersonPlan planFor(const klg::GedcomSource& src, const klg::PersonChoice& choice) {
  klg::PersonPlan plan;
  std::string error;
  EXPECT_TRUE(klg::makePersonPlan(src, choice, plan, error)) << error;
  return plan;
}

std::set<int> personsPlanned(const klg::PersonPlan& plan, Planned as) {
  std::set<int> out;
  for (size_t n = 1; n < plan.persons.size(); ++n)
    if (plan.persons[n] == as) out.insert(static_cast<int>(n));
  return out;
}

TEST(PersonPlan, AncestorsDescendantsAndTheirUnion) {
  gedtest::Db db = gedtest::familyFixture();
  struct Case {
    std::vector<int> ancestors, descendants;
    std::set<int> whole;
  };
  const Case cases[] = {
      // Not the sibling 5 nor 10, not 5's wife, not the unrelated 11.
      {{9}, {}, {1, 2, 3, 4, 6, 7, 8, 9}},
      // The spouses of N and of each descendant, not 7's father 8 nor 11.
      {{}, {1}, {1, 2, 3, 4, 5, 6, 7, 9, 10, 12}},
      {{9}, {3}, {1, 2, 3, 4, 6, 7, 8, 9, 10}},
      {{10, 12}, {}, {1, 2, 3, 4, 6, 7, 8, 10, 12}},
      {{}, {9}, {9}},
      {{11}, {11}, {11}},
  };
  for (const Case& c : cases) {
    klg::PersonChoice choice;
    choice.ancestorsOf = c.ancestors;
    choice.descendantsOf = c.descendants;
    klg::PersonPlan plan = planFor(db.source, choice);
    EXPECT_TRUE(plan.branch);
    EXPECT_EQ(personsPlanned(plan, Planned::Whole), c.whole) << testing::PrintToString(c.whole);
    EXPECT_TRUE(personsPlanned(plan, Planned::Private).empty());
  }
}

TEST(PersonPlan, TheLivingAndTheRecordsOnlyTheyReach) {
  gedtest::Db db = gedtest::familyFixture();
  for (LivingPersons living : {LivingPersons::Private, LivingPersons::LeftOut}) {
    klg::PersonChoice choice;
    choice.living = living;
    choice.year = 2027;
    klg::PersonPlan plan = planFor(db.source, choice);
    EXPECT_FALSE(plan.branch);
    EXPECT_EQ(personsPlanned(plan, Planned::Whole), (std::set<int>{1, 2, 3, 4, 5, 8, 11}));
    std::set<int> theLiving{6, 7, 9, 10, 12}, none;
    bool kept = living == LivingPersons::Private;
    EXPECT_EQ(personsPlanned(plan, Planned::Private), kept ? theLiving : none);
    EXPECT_EQ(personsPlanned(plan, Planned::LeftOut), kept ? none : theLiving);
    // Ida's chain with the cabin Egon shares, the address naming Gina; the
    // comment record of Ida's group, not Conrad's.
    EXPECT_EQ(plan.hiddenAddresses, (std::vector<bool>{false, true, true, false, true}));
    EXPECT_TRUE(plan.hiddenComments[12]);
    EXPECT_FALSE(plan.hiddenComments[11]);
  }
  // A year later 1917 is past the limit: Felix is no longer living.
  klg::PersonChoice later;
  later.living = LivingPersons::Private;
  later.year = 2028;
  EXPECT_EQ(planFor(db.source, later).persons[6], Planned::Whole);
}

TEST(PersonPlan, ANumberThatNamesNoPerson) {
  gedtest::Db db = gedtest::familyFixture();
  db.ped.push_back(gedtest::Rec(klg::kPedLength, 0));  // record 13, empty
  db.build();
  struct Case {
    bool ancestors;
    int n;
    const char* error;
  };
  const Case cases[] = {
      {true, 0, "--ancestors-of 0: no person has the record number 0"},
      {false, 13, "--descendants-of 13: no person has the record number 13"},
      {true, 14, "--ancestors-of 14: no person has the record number 14"},
      {false, 40000, "--descendants-of 40000: no person has the record number 40000"},
  };
  for (const Case& c : cases) {
    klg::PersonChoice choice;
    (c.ancestors ? choice.ancestorsOf : choice.descendantsOf) = {12, c.n};
    klg::PersonPlan plan;
    std::string error;
    EXPECT_FALSE(klg::makePersonPlan(db.source, choice, plan, error));
    EXPECT_EQ(error, c.error);
  }
}

// ---- the export with a plan ----

gedtest::Result exportWith(const gedtest::Db& db, const klg::PersonChoice& choice) {
  klg::PersonPlan plan = planFor(db.source, choice);
  klg::GedcomOptions options;
  options.plan = &plan;
  return gedtest::exportDb(db.source, options);
}

klg::PersonChoice livingChoice(LivingPersons living) {
  klg::PersonChoice choice;
  choice.living = living;
  choice.year = 2027;
  return choice;
}

// The HUSB, WIFE and CHIL lines of every family, in order.
std::string familyLines(const std::string& ged) {
  std::string out;
  bool inFamily = false;
  for (const gedtest::Line& l : gedtest::parseLines(ged)) {
    if (l.level == 0) inFamily = l.tag == "FAM";
    if (l.level == 0 && inFamily) out += "FAM\n";
    if (inFamily && l.level == 1 && (l.tag == "HUSB" || l.tag == "WIFE" || l.tag == "CHIL"))
      out += l.tag + " " + l.value + "\n";
  }
  return out;
}

// The family record whose husband is `husband`.
std::string familyOf(const std::string& ged, const std::string& husband) {
  size_t at = ged.find("1 HUSB " + husband + "\n");
  if (at == std::string::npos) return "";
  size_t start = ged.rfind("\n0 ", at) + 1, end = ged.find("\n0 ", at);
  return ged.substr(start, end + 1 - start);
}

TEST(PrivateLiving, NoneOfTheirTextAndTheirPlaceInTheFamilyKept) {
  gedtest::Db db = gedtest::familyFixture();
  gedtest::Result all = gedtest::exportDb(db.source);
  gedtest::Result r = exportWith(db, livingChoice(LivingPersons::Private));
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  // The search would find them: each is in the export without the option.
  for (const std::string& t : gedtest::livingTexts()) {
    EXPECT_TRUE(has(all.ged, t)) << t;
    EXPECT_FALSE(has(r.ged, t)) << t;
  }
  for (const std::string& t : gedtest::livingStoredTexts()) EXPECT_FALSE(has(r.ged, t)) << t;
  EXPECT_EQ(familyLines(r.ged), familyLines(all.ged));
  const std::pair<int, const char*> living[] = {{6, "M ALDER"}, {7, "F GRAU"}, {9, "F ALDER"},
                                                {10, "M ALDER"}, {12, "F LANG"}};
  for (const auto& [n, who] : living) {
    std::string sex(who, 1), surname(who + 2);
    std::string rec = gedtest::recordOf(r.ged, "@I" + std::to_string(n) + "@");
    std::string head = "0 @I" + std::to_string(n) + "@ INDI\n1 NAME Living /" + surname +
                       "/\n2 GIVN Living\n2 SURN " + surname + "\n1 SEX " + sex + "\n";
    ASSERT_EQ(rec.substr(0, head.size()), head) << rec;
    for (const gedtest::Line& l : gedtest::parseLines(rec.substr(head.size())))
      EXPECT_TRUE(l.level == 1 && (l.tag == "FAMC" || l.tag == "FAMS")) << rec;
  }
  // Both spouses living: no events; one living: the other's own record
  // still gives the marriage.
  EXPECT_EQ(familyOf(r.ged, "@I6@"), "0 @F4@ FAM\n1 HUSB @I6@\n1 WIFE @I7@\n1 CHIL @I9@\n1 CHIL @I10@\n");
  EXPECT_TRUE(has(familyOf(all.ged, "@I6@"), "1 MARR\n2 DATE 1 JUN 1985\n2 PLAC Luzern"));
  EXPECT_TRUE(familyOf(r.ged, "@I5@").ends_with("1 WIFE @I12@\n1 MARR\n2 DATE 1975\n")) << r.ged;
  EXPECT_TRUE(has(familyOf(all.ged, "@I5@"), "5 MAY 1975"));
  // The dead keep everything that is not the living's.
  for (const char* t : {"Albert", "Aarau", "Basel", "Conrad register", "Conrad spelled", "Old mill",
                        "11 NOV 1999", "Ruth ALDER", "Zug", "1800"})
    EXPECT_TRUE(has(r.ged, t)) << t;
}

TEST(ExcludeLiving, NamedByNoPointerAndNoneOfTheirText) {
  gedtest::Db db = gedtest::familyFixture();
  gedtest::Result r = exportWith(db, livingChoice(LivingPersons::LeftOut));
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  for (int n : {6, 7, 9, 10, 12}) EXPECT_FALSE(has(r.ged, "@I" + std::to_string(n) + "@")) << n;
  for (int n : {1, 2, 3, 4, 5, 8, 11}) EXPECT_TRUE(has(r.ged, "0 @I" + std::to_string(n) + "@ INDI\n")) << n;
  for (const auto& texts : {gedtest::livingTexts(), gedtest::livingStoredTexts()})
    for (const std::string& t : texts) EXPECT_FALSE(has(r.ged, t)) << t;
  EXPECT_FALSE(has(r.ged, "Living"));
  EXPECT_TRUE(has(r.ged, "Old mill"));
}

TEST(Branch, OnlyTheLinksBetweenExportedPersons) {
  gedtest::Db db = gedtest::familyFixture();
  klg::PersonChoice choice;
  choice.ancestorsOf = {9};
  gedtest::Result r = exportWith(db, choice);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  for (int n = 1; n <= 12; ++n) {
    bool wanted = n != 5 && n != 10 && n != 11 && n != 12;
    EXPECT_EQ(has(r.ged, "@I" + std::to_string(n) + "@"), wanted) << n;
  }
  // The families of the line, each with its one child of the line.
  EXPECT_EQ(familyLines(r.ged), "FAM\nHUSB @I1@\nWIFE @I2@\nCHIL @I3@\n"
                                "FAM\nHUSB @I3@\nWIFE @I4@\nCHIL @I6@\n"
                                "FAM\nHUSB @I6@\nWIFE @I7@\nCHIL @I9@\n"
                                "FAM\nHUSB @I8@\nCHIL @I7@\n");
  // The persons a branch leaves out raise no warnings of records left over.
  EXPECT_EQ(r.warnings, "");
}

TEST(Branch, ASealingOfAPrivatePersonWithoutParentsMakesNoFamily) {
  gedtest::Db db = gedtest::familyFixture();
  klg::PersonChoice choice = livingChoice(LivingPersons::Private);
  choice.descendantsOf = {1};
  gedtest::Result r = exportWith(db, choice);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_FALSE(has(r.ged, "@I8@"));
  // Gina's father is not of the branch; her sealing to parents is not written.
  std::string gina = gedtest::recordOf(r.ged, "@I7@");
  EXPECT_FALSE(has(gina, "FAMC")) << gina;
  EXPECT_FALSE(has(familyLines(r.ged), "FAM\nCHIL @I7@\n")) << r.ged;
  for (const auto& texts : {gedtest::livingTexts(), gedtest::livingStoredTexts()})
    for (const std::string& t : texts) EXPECT_FALSE(has(r.ged, t)) << t;
}

}  // namespace
