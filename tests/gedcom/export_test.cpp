#include <gtest/gtest.h>

#include "fixture.h"
#include "validity.h"

using gedtest::Db;
using gedtest::exportDb;
using gedtest::recordOf;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The family record holding all the given lines, or empty.
std::string familyWith(const std::string& ged, const std::vector<std::string>& parts) {
  for (int f = 1; f < 100; ++f) {
    std::string rec = recordOf(ged, "@F" + std::to_string(f) + "@");
    if (rec.empty()) break;
    bool all = true;
    for (const std::string& p : parts) all = all && has(rec, p + "\n");
    if (all) return rec;
  }
  return "";
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Export, FullFixtureIsValidAndHoldsEveryPerson) {
  Db db = gedtest::fullFixture();
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  for (int n = 1; n <= 11; ++n) EXPECT_FALSE(recordOf(r.ged, "@I" + std::to_string(n) + "@").empty()) << n;
  std::string p1 = recordOf(r.ged, "@I1@");
  EXPECT_TRUE(has(p1, "1 NAME John Édouard /MÜLLER/\n2 GIVN John Édouard\n2 SURN MÜLLER\n1 SEX M\n"));
  EXPECT_TRUE(has(p1, "1 BIRT\n2 DATE 15 MAR 1850\n2 PLAC Zürich, , Switzerland\n"));
  EXPECT_TRUE(has(p1, "1 DEAT\n2 DATE ABT 1920\n2 PLAC Bern, , Switzerland\n"));
  EXPECT_TRUE(has(p1, "1 FACT Farmer\n2 TYPE OCCUPATION\n"));
  EXPECT_TRUE(has(p1, "1 REFN 7\n2 TYPE CHART NUMBER 1\n1 REFN 1\n2 TYPE RECORD NUMBER\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I2@"), "1 NAME Änne /PEÑA/\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I2@"), "1 SEX F\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I11@"), "1 FACT Café owner\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I7@"), "1 BIRT\n2 DATE (early 1860)\n"));
  EXPECT_TRUE(has(r.ged, "1 GEDC\n2 VERS 5.5.1\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n"));
}

TEST(Export, FamiliesFromSpousesParentsAndGroupLists) {
  Db db = gedtest::fullFixture();
  gedtest::Result r = exportDb(db.source);
  // Both spouses name the couple: one family, one marriage.
  std::string first = familyWith(r.ged, {"1 HUSB @I1@", "1 WIFE @I2@"});
  ASSERT_FALSE(first.empty()) << r.ged;
  EXPECT_TRUE(has(first, "1 CHIL @I3@\n"));
  EXPECT_TRUE(has(first, "1 CHIL @I4@\n")) << "the group list fills the empty father";
  EXPECT_TRUE(has(first, "1 CHIL @I9@\n"));
  EXPECT_EQ(countOf(first, "1 CHIL"), 3);
  EXPECT_EQ(countOf(first, "1 MARR"), 1);
  EXPECT_TRUE(has(first, "1 MARR\n2 DATE 1 JUN 1875\n2 PLAC Bern, , Switzerland\n"));
  EXPECT_TRUE(has(first, "1 SLGS\n2 DATE 1902\n2 TEMP SGEOR\n"));
  std::string second = familyWith(r.ged, {"1 HUSB @I1@", "1 WIFE @I5@", "1 CHIL @I6@"});
  EXPECT_FALSE(second.empty()) << r.ged;
  EXPECT_TRUE(has(second, "1 MARR\n2 DATE 1890\n"));
  std::string single = familyWith(r.ged, {"1 WIFE @I7@", "1 CHIL @I8@"});
  EXPECT_FALSE(single.empty()) << r.ged;
  EXPECT_FALSE(has(single, "HUSB"));
  // The list of PED 1's group names child 10, whose own father is 11: the
  // child's own number wins, and the warning names all four records.
  EXPECT_FALSE(familyWith(r.ged, {"1 HUSB @I11@", "1 CHIL @I10@"}).empty());
  EXPECT_TRUE(familyWith(r.ged, {"1 HUSB @I1@", "1 CHIL @I10@"}).empty());
  EXPECT_EQ(r.warningCount, 1) << r.warnings;
  EXPECT_TRUE(has(r.warnings, "GRP 1 of PED 1 lists child PED 10, whose own father is PED 11")) << r.warnings;
  // Four families of the data and the one that PED 1's sealing to parents
  // names: nothing else invented.
  EXPECT_TRUE(recordOf(r.ged, "@F6@").empty());
  EXPECT_EQ(recordOf(r.ged, "@F5@"), "0 @F5@ FAM\n1 CHIL @I1@\n");
}

TEST(Export, GroupEventsOrdinancesAndTemples) {
  Db db = gedtest::fullFixture();
  gedtest::Result r = exportDb(db.source);
  std::string p1 = recordOf(r.ged, "@I1@");
  EXPECT_TRUE(has(p1, "1 BAPL\n2 DATE 1858\n"));
  EXPECT_TRUE(has(p1, "1 CHR\n2 DATE 1 APR 1850\n2 PLAC Zürich, , Switzerland\n"));
  EXPECT_TRUE(has(p1, "1 BURI\n2 DATE ABT 1920\n2 PLAC Bern, ,\n"));
  // Not a child of any family: the sealing to parents names the family of
  // the child alone.
  EXPECT_TRUE(has(p1, "1 SLGC\n2 DATE 1900\n2 TEMP SLAKE\n2 FAMC @F5@\n1 ENDL\n2 DATE 1901\n2 TEMP LOGAN\n"));
  EXPECT_EQ(recordOf(r.ged, "@F5@"), "0 @F5@ FAM\n1 CHIL @I1@\n");
  EXPECT_TRUE(has(p1, "1 FAMC @F5@\n"));
  std::string p2 = recordOf(r.ged, "@I2@");
  EXPECT_TRUE(has(p2, "1 ENDL\n2 DATE 1903\n2 PLAC NAUVOO OLD\n"));
  EXPECT_FALSE(has(p2, "TEMP"));
}

TEST(Export, SealingToParentsNamesTheFamilyOfAChild) {
  Db db = gedtest::fullFixture();
  // Person 3 (child of 1 and 2) gets a group with a sealing to parents.
  db.ped[2].num(177, 5);
  db.grp.push_back(gedtest::familyGroup(5, 3).text(164, 10, "1910").text(174, 10, "MANTI"));
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  std::string p3 = recordOf(r.ged, "@I3@");
  size_t famc = p3.find("1 FAMC @F");
  ASSERT_NE(famc, std::string::npos);
  std::string family = p3.substr(famc + 7, p3.find('\n', famc) - famc - 7);
  EXPECT_TRUE(has(p3, "1 SLGC\n2 DATE 1910\n2 TEMP MANTI\n2 FAMC " + family + "\n")) << p3;
}

TEST(Export, CommentsPreparersAndAddresses) {
  Db db = gedtest::fullFixture();
  gedtest::Result r = exportDb(db.source);
  std::string p1 = recordOf(r.ged, "@I1@");
  EXPECT_TRUE(has(p1, "1 SOUR @S4@\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@S4@"), "1 TITL Parish register of St. Peter and the family bible\n"));
  EXPECT_TRUE(has(p1, "1 NOTE Other Marriages: None known\n"));
  EXPECT_TRUE(has(p1, "1 NOTE Necessary Explanations: Names as in the register\n"));
  EXPECT_TRUE(has(p1, "1 SUBM @U3@\n"));
  EXPECT_TRUE(has(r.ged, "0 HEAD\n1 SOUR KLGGEDCOM\n2 VERS 1.0\n2 NAME klggedcom\n1 SUBM @U3@\n"));
  std::string u3 = recordOf(r.ged, "@U3@");
  EXPECT_TRUE(has(u3, "1 NAME Margaret HALL\n1 ADDR 12 Oak Street\n2 CONT Springfield, IL  62701\n2 CONT (217) 555-0101\n"));
  EXPECT_TRUE(has(u3, "1 NOTE Second preparer:\n2 CONT Tom HALL\n"));
  // The address the person names, then the one it links on to.
  // Its label's lines as the parts of an address, the addressee and the
  // user fields in a note.
  EXPECT_TRUE(has(p1, "1 RESI\n2 ADDR Bahnhofstrasse 1\n3 CONT Zürich, 8001\n3 CONT Switzerland\n"
                      "3 ADR1 Bahnhofstrasse 1\n3 CITY Zürich\n3 POST 8001\n3 CTRY Switzerland\n"
                      "2 PHON +41 44 1234\n2 NOTE John Müller\n3 CONT RELATIONSHIP: Cousin\n"
                      "1 RESI\n2 ADDR Lake Road 5\n3 ADR1 Lake Road 5\n2 NOTE Summer house\n")) << p1;
  // SUBM never under a family.
  for (int f = 1; f <= 5; ++f) EXPECT_FALSE(has(recordOf(r.ged, "@F" + std::to_string(f) + "@"), "SUBM"));
}

TEST(Export, SubmitterFromTheConfigurationWithoutPreparers) {
  Db db = gedtest::fullFixture();
  db.grp[0].num(274, 0);
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(has(r.ged, "1 SUBM @U0@\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@U0@"), "1 NAME FIXTURE\n"));
  // The preparer record still goes, named by no person.
  EXPECT_FALSE(recordOf(r.ged, "@U3@").empty());
  EXPECT_FALSE(has(r.ged, "1 SUBM @U3@\n"));
  klg::GedcomOptions o;
  o.selection = true;
  db.source.selected = {1, 2};
  gedtest::Result some = exportDb(db.source, o);
  EXPECT_TRUE(recordOf(some.ged, "@U3@").empty()) << "a selection takes only what its persons name";
}

TEST(Export, RecordsNoPersonNames) {
  Db db = gedtest::fullFixture();
  // Group 5 is named by no person, but names person 7 (who has no group)
  // as its own; group 6 names person 1, who has a group already; comment 7
  // and address 3 are named by nothing.
  db.grp.push_back(gedtest::familyGroup(5, 7).text(112, 10, "1930"));
  db.grp.push_back(gedtest::familyGroup(6, 1).text(112, 10, "1931"));
  db.grp.push_back(gedtest::grpRecord(7, 'C').text(8, 55, "Loose notes"));
  db.adr.push_back(gedtest::address(3, 0).text(8, 30, "Nowhere Lane"));
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(has(recordOf(r.ged, "@I7@"), "1 BURI\n2 DATE 1930\n"));
  EXPECT_FALSE(has(r.ged, "1931"));
  EXPECT_TRUE(has(r.warnings, "klggedcom: warning: GRP 6: family group named by no person; left out\n")) << r.warnings;
  EXPECT_TRUE(has(r.warnings, "klggedcom: warning: GRP 7: comment record named by no family group; left out\n"));
  EXPECT_TRUE(has(r.warnings, "klggedcom: warning: ADR 3: address of no person; left out\n"));
  EXPECT_EQ(r.warningCount, 4) << r.warnings;
  // An address that names its person is hers though she does not name it.
  db.adr[2].num(226, 8);
  db.build();
  gedtest::Result mine = exportDb(db.source);
  EXPECT_TRUE(has(recordOf(mine.ged, "@I8@"), "1 RESI\n2 ADDR Nowhere Lane\n3 ADR1 Nowhere Lane\n"));
  EXPECT_FALSE(has(mine.warnings, "ADR 3"));
}

TEST(Export, TheHeaderNamesThePreparerNamedMostOften) {
  Db db = gedtest::fullFixture();
  // Groups 1 and 2 name preparer 5, group 6 names preparer 3.
  db.grp[0].num(274, 5);
  db.grp[1].num(274, 5);
  db.grp.push_back(gedtest::grpRecord(5, 'P').text(8, 30, "Second Preparer"));
  db.grp.push_back(gedtest::familyGroup(6, 3).num(274, 3));
  db.ped[2].num(177, 6);
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(has(r.ged, "2 NAME klggedcom\n1 SUBM @U5@\n"));
  EXPECT_FALSE(recordOf(r.ged, "@U3@").empty());
}

TEST(Export, OtherStylesWriteUserDatesAsEventsAndFieldsAsFacts) {
  Db db = gedtest::fullFixture();
  db.source.religiousStyle = "CHR";
  gedtest::Result chr = exportDb(db.source);
  gedtest::expectValidGedcom(chr.ged);
  std::string p1 = recordOf(chr.ged, "@I1@");
  EXPECT_TRUE(has(p1, "1 EVEN\n2 TYPE RELIGIOUS DATE #1\n2 DATE 1858\n"));
  EXPECT_TRUE(has(p1, "1 CHR\n2 DATE 1 APR 1850\n2 PLAC Zürich, , Switzerland\n"));
  EXPECT_TRUE(has(p1, "1 EVEN\n2 TYPE CONFIRMED\n2 DATE 1900\n1 FACT SALT LAKE\n2 TYPE CONF-PLACE\n"));
  EXPECT_TRUE(has(p1, "1 EVEN\n2 TYPE IMMIGRATED\n2 DATE 1901\n1 FACT LOGAN\n2 TYPE SHIP\n"));
  EXPECT_TRUE(has(p1, "1 EVEN\n2 TYPE NATURALIZED\n2 DATE 1902\n1 FACT ST GEORGE\n2 TYPE NAT-COURT\n"));
  EXPECT_FALSE(has(chr.ged, "BAPL"));
  EXPECT_FALSE(has(chr.ged, "SLGS"));
  EXPECT_FALSE(has(chr.ged, "TEMP"));
  // A FACT never carries a date.
  std::vector<gedtest::Line> lines = gedtest::parseLines(chr.ged);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].tag != "FACT") continue;
    for (size_t j = i + 1; j < lines.size() && lines[j].level > lines[i].level; ++j) {
      EXPECT_NE(lines[j].tag, "DATE");
    }
  }
  db.source.religiousStyle = "OTHER";
  gedtest::Result generic = exportDb(db.source);
  p1 = recordOf(generic.ged, "@I1@");
  EXPECT_TRUE(has(p1, "1 EVEN\n2 TYPE RELIGIOUS DATE #1\n2 DATE 1858\n2 PLAC Zürich, , Switzerland\n"));
  EXPECT_TRUE(has(p1, "1 EVEN\n2 TYPE RELIGIOUS DATE #2\n2 DATE 1 APR 1850\n2 PLAC Zürich, , Switzerland\n"));
}

TEST(Export, SelectionKeepsOnlyItsPersonsAndTheLinksBetweenThem) {
  Db db = gedtest::fullFixture();
  db.source.selected = {1, 3, 8, 0, 99};
  klg::GedcomOptions o;
  o.selection = true;
  gedtest::Result r = exportDb(db.source, o);
  gedtest::expectValidGedcom(r.ged);
  for (int n = 1; n <= 11; ++n) {
    bool wanted = n == 1 || n == 3 || n == 8;
    EXPECT_EQ(recordOf(r.ged, "@I" + std::to_string(n) + "@").empty(), !wanted) << n;
  }
  // 1 and his son 3; the mother 2 and the spouse 5 are not exported.
  std::string f = familyWith(r.ged, {"1 HUSB @I1@", "1 CHIL @I3@"});
  EXPECT_FALSE(f.empty()) << r.ged;
  EXPECT_FALSE(has(f, "WIFE"));
  // 8's mother is not exported: no family for him; 1's sealing to parents
  // names a family of his own.
  EXPECT_EQ(recordOf(r.ged, "@F2@"), "0 @F2@ FAM\n1 CHIL @I1@\n");
  EXPECT_TRUE(recordOf(r.ged, "@F3@").empty());
  EXPECT_FALSE(has(recordOf(r.ged, "@I8@"), "FAMC"));
  EXPECT_EQ(r.warningCount, 0) << r.warnings;
}

TEST(Export, SkipInactiveLeavesOutRecordsAndTheirLinks) {
  Db db = gedtest::fullFixture();
  db.grp[1].flag('I');   // person 2's group
  db.adr[1].flag('D');   // the second address of person 1
  db.build();
  klg::GedcomOptions o;
  o.skipInactive = true;
  gedtest::Result r = exportDb(db.source, o);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(recordOf(r.ged, "@I9@").empty());
  EXPECT_FALSE(has(r.ged, "@I9@"));
  EXPECT_FALSE(has(recordOf(r.ged, "@I2@"), "ENDL"));
  EXPECT_FALSE(has(r.ged, "Summer house"));
  EXPECT_TRUE(has(r.ged, "Bahnhofstrasse"));
  gedtest::Result all = exportDb(db.source);
  EXPECT_FALSE(recordOf(all.ged, "@I9@").empty());
  EXPECT_TRUE(has(all.ged, "Summer house"));
}

struct DamageCase {
  const char* name;
  void (*damage)(Db&);
  const char* warning;  // empty: no warning wanted
  const char* absent;   // a line that must not be written
};

const DamageCase kDamage[] = {
    {"FatherBelowOne", [](Db& d) { d.ped[2].num(173, -3); },
     "PED 3: father PED -3 is below 1; left out", nullptr},
    {"FatherPastTheCount", [](Db& d) { d.ped[2].num(173, 12); },
     "PED 3: father PED 12 is past the record count 11; left out", nullptr},
    {"FatherAtTheCount", [](Db& d) { d.ped[7].num(173, 11); }, "", nullptr},
    {"MotherAnEmptyRecord", [](Db& d) { d.ped[6] = gedtest::Rec(klg::kPedLength, 0); d.ped[7].num(175, 7); },
     "PED 8: mother PED 7 is an empty record; left out", "1 CHIL @I8@"},
    {"SpouseIsThePersonItself", [](Db& d) { d.ped[6].num(201, 7); },
     "PED 7: spouse 1 PED 7 is the record itself; left out", "1 HUSB @I7@"},
    {"GroupOfTheWrongKind", [](Db& d) { d.ped[6].num(177, 4); },
     "PED 7: family group GRP 4 is not a family group record; left out", nullptr},
    {"PreparerOfTheWrongKind", [](Db& d) { d.grp[0].num(274, 4); },
     "GRP 1: preparer GRP 4 is not a preparer record; left out", "1 SUBM @U4@"},
    {"CommentPastTheCount", [](Db& d) { d.grp[0].num(278, 300); },
     "GRP 1: comment 2 GRP 300 is past the record count 4; left out", nullptr},
    {"ChildPastItsFile", [](Db& d) { d.grp[0].num(240, 11); d.ped[9].num(173, 0); d.ped.pop_back(); },
     "GRP 1: child 4 PED 11 is an empty record; left out", nullptr},
    {"AddressPastTheCount", [](Db& d) { d.ped[1].num(179, 3); },
     "PED 2: address ADR 3 is past the record count 2; left out", nullptr},
};

class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, LinksAreLeftOutWithOneWarning) {
  const DamageCase& c = GetParam();
  Db db = gedtest::fullFixture();
  c.damage(db);
  db.build(11, 4, 2);
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  // The fixture's own disagreement is always the one other warning.
  std::string own = "lists child PED 10";
  std::string wanted = c.warning;
  EXPECT_EQ(r.warningCount, (wanted.empty() ? 0 : 1) + (has(r.warnings, own) ? 1 : 0)) << r.warnings;
  if (!wanted.empty()) {
    EXPECT_EQ(countOf(r.warnings, "klggedcom: warning: " + wanted + "\n"), 1) << r.warnings;
  }
  if (c.absent) {
    EXPECT_FALSE(has(r.ged, std::string(c.absent) + "\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Links, Damaged, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase>& i) { return i.param.name; });

TEST(Export, CyclesEndAndStayValid) {
  Db db = gedtest::fullFixture();
  // 3 is his own grandfather's father, and the addresses link round.
  db.ped[0].num(173, 3);
  db.adr[1].num(228, 1);
  db.build();
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_EQ(countOf(recordOf(r.ged, "@I1@"), "1 RESI"), 2);
  EXPECT_FALSE(familyWith(r.ged, {"1 HUSB @I3@", "1 CHIL @I1@"}).empty());
}

TEST(Export, QuietDropsTheWarningsButStillCountsThem) {
  Db db = gedtest::fullFixture();
  klg::GedcomOptions o;
  o.quiet = true;
  gedtest::Result r = exportDb(db.source, o);
  EXPECT_EQ(r.warnings, "");
  EXPECT_EQ(r.warningCount, 1);
}

TEST(Export, AnEmptyDatabaseIsAValidFile) {
  Db db;
  db.build();
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(has(r.ged, "0 @U0@ SUBM\n1 NAME Kinship Ledger\n"));
}

}  // namespace
