#include <gtest/gtest.h>

#include <map>

#include "fixture.h"
#include "gedcom/installation.h"
#include "support/e2e.h"
#include "validity.h"

using gedtest::Db;
using gedtest::exportDb;
using gedtest::recordOf;

namespace {

// A plain substring search: a part without its closing newline also matches a longer line, as "1
// REFN 1" matches "1 REFN 12". Parts of several lines check that the lines follow each other
// directly and in that order.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The family record holding all the given lines, or empty.
std::string familyWith(const std::string& ged, const std::vector<std::string>& parts) {
  // Tries @F1@, @F2@ and so on and stops at the first number without a record, so it relies on
  // families being numbered without gaps. A family after a gap would not be found.
  for (int f = 1; f < 100; ++f) {
    std::string rec = recordOf(ged, "@F" + std::to_string(f) + "@");
    if (rec.empty()) break;
    bool all = true;
    // Callers pass the parts without a newline; adding it here makes each part reach the end of
    // its line.
    for (const std::string& p : parts) all = all && has(rec, p + "\n");
    if (all) return rec;
  }
  return "";
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  // Moves on one character after a hit, so overlapping hits count too: "aa" is found twice in
  // "aaa".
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
  // Fields 164 and 174 hold the date and the temple of the sealing to parents, which come out as
  // the SLGC lines checked below.
  db.grp.push_back(gedtest::familyGroup(5, 3).text(164, 10, "1910").text(174, 10, "MANTI"));
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  std::string p3 = recordOf(r.ged, "@I3@");
  size_t famc = p3.find("1 FAMC @F");
  ASSERT_NE(famc, std::string::npos);
  // Cuts the pointer out of the line: "1 FAMC " is 7 characters long, so for "1 FAMC @F1@" the
  // newline lies 11 past famc and the length is 11 - 7 = 4, giving "@F1@".
  std::string family = p3.substr(famc + 7, p3.find('\n', famc) - famc - 7);
  // The sealing must name the same family as the child's own FAMC line, whatever number that
  // family was given.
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

TEST(Export, AResidenceNoteLineBesideTheLongestLine) {
  // A user field after its label: "2 NOTE " and 247 or 248 bytes still fit
  // one line; 249 go on in a CONC line, cut between two letters.
  for (size_t size : {247u, 248u, 249u}) {
    Db db;
    db.ped = {gedtest::person(1, 'M', "Al", "", "A").num(179, 1)};
    const std::string user(14, 'U');
    db.adr = {gedtest::address(1, 1).text(8, 30, "Lake Road 5").text(212, 14, user)};
    db.build();
    db.source.labels[12] = std::string(size - 2 - user.size(), 'L');
    std::string text = db.source.labels[12] + ": " + user;
    std::string person = recordOf(exportDb(db.source).ged, "@I1@");
    std::string lines = size <= 248 ? "2 NOTE " + text + "\n"
                                    : "2 NOTE " + text.substr(0, 248) + "\n3 CONC " + text.substr(248) + "\n";
    EXPECT_TRUE(has(person, "3 ADR1 Lake Road 5\n" + lines)) << size << "\n" << person;
  }
}

TEST(Export, TempleTextsApartInOneByteFindTheirOwnCode) {
  // Each temple text of 2 to 10 bytes comes first, then texts one byte
  // apart from it (its first, middle or last), which name no temple.
  const std::pair<const char*, const char*> texts[] = {
      {"SL", "SLAKE"},       {"SM", nullptr},         {"STG", "SGEOR"},         {"STH", nullptr},
      {"SUG", nullptr},      {"LOGAN", "LOGAN"},      {"LOGAM", nullptr},       {"LPGAN", nullptr},
      {"ST GEO", "SGEOR"},   {"ST GEP", nullptr},     {"CARDSTON", "ALBER"},    {"CARDSTOM", nullptr},
      {"DARDSTON", nullptr}, {"IDAHO FLS", "IFALL"},  {"IDAHO FLT", nullptr},   {"IDAHP FLS", nullptr},
      {"JORDAN RIV", "JRIVE"}, {"JORDAN RIW", nullptr}, {"KORDAN RIV", nullptr}, {"SL", "SLAKE"},
  };
  // Letters of the upper half make longer texts: of 12 and 20 bytes, each
  // beside one apart from it in its last letter.
  const std::pair<const char*, const char*> converted[] = {
      {"\x8E\x8E\x8E\x8E\x8E\x8E", "ÄÄÄÄÄÄ"},
      {"\x8E\x8E\x8E\x8E\x8E\x99", "ÄÄÄÄÄÖ"},
      {"\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E", "ÄÄÄÄÄÄÄÄÄÄ"},
      {"\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x99", "ÄÄÄÄÄÄÄÄÄÖ"},
  };
  Db db;
  int n = 0;
  auto add = [&](const char* text) {
    ++n;
    db.ped.push_back(gedtest::person(n, 'M', "Al", "", "A").num(177, n));
    db.grp.push_back(gedtest::familyGroup(n, n).text(184, 10, "1901").text(194, 10, text));
  };
  for (const auto& [text, code] : texts) add(text);
  for (const auto& [text, shown] : converted) add(text);
  db.build();
  db.source.religiousStyle = "LDS";
  gedtest::Result r = exportDb(db.source);
  n = 0;
  auto expectLine = [&](const std::string& line) {
    std::string person = recordOf(r.ged, "@I" + std::to_string(++n) + "@");
    EXPECT_TRUE(has(person, "1 ENDL\n2 DATE 1901\n" + line + "\n")) << line << "\n" << person;
  };
  for (const auto& [text, code] : texts) expectLine(code ? "2 TEMP " + std::string(code) : "2 PLAC " + std::string(text));
  for (const auto& [text, shown] : converted) expectLine("2 PLAC " + std::string(shown));
}

TEST(Export, SubmitterFromTheConfigurationWithoutPreparers) {
  Db db = gedtest::fullFixture();
  // Field 274 of a family group names its preparer, and 0 clears the link. No person's group then
  // leads to preparer 3, so the header needs another submitter.
  db.grp[0].num(274, 0);
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  // Record numbers start at 1, so the submitter made from the configuration can be number 0
  // without clashing with a preparer record.
  EXPECT_TRUE(has(r.ged, "1 SUBM @U0@\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@U0@"), "1 NAME FIXTURE\n"));
  // The preparer record still goes, named by no person.
  EXPECT_FALSE(recordOf(r.ged, "@U3@").empty());
  EXPECT_FALSE(has(r.ged, "1 SUBM @U3@\n"));
  klg::GedcomOptions o;
  // The option switches the selection on; the person numbers themselves are in db.source.selected.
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
  // GRP 5 and GRP 6 have to be pushed in this order, since a record's place in the list is its
  // number.
  db.grp.push_back(gedtest::familyGroup(6, 3).num(274, 3));
  db.ped[2].num(177, 6);
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(has(r.ged, "2 NAME klggedcom\n1 SUBM @U5@\n"));
  // Losing the header does not drop a preparer: the record of number 3 is still written.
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

TEST(Export, AnEventsTypeOfAnyLengthBesideItsDate) {
  // An event's lines go in one room up to 127 bytes a value; longer ones
  // take the plain way: "2 TYPE " and 248 bytes still fit one line, 249
  // go on in a CONC line, and the date follows either way.
  for (size_t size : {1u, 127u, 128u, 248u, 249u}) {
    Db db = gedtest::fullFixture();
    db.source.religiousStyle = "CHR";
    const std::string type(size - 1, 'T');
    db.source.labels[3] = type + "Z";
    std::string p1 = recordOf(exportDb(db.source).ged, "@I1@");
    std::string typeLines = size <= 248 ? "2 TYPE " + type + "Z\n" : "2 TYPE " + type.substr(0, 248) + "\n3 CONC Z\n";
    EXPECT_TRUE(has(p1, "1 EVEN\n" + typeLines + "2 DATE 1901\n1 FACT LOGAN\n")) << size << "\n" << p1;
  }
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
  // The addresses of a person left out go with the person, unnamed: one
  // that the person names, one that names the person.
  db.adr.push_back(gedtest::address(3, 9).text(38, 30, "3 Third St"));
  db.adr.push_back(gedtest::address(4, 0).text(38, 30, "4 Fourth St"));
  db.ped[8].num(179, 4);
  db.build();
  gedtest::Result gone = exportDb(db.source, o);
  EXPECT_FALSE(has(gone.ged, "Third St"));
  EXPECT_FALSE(has(gone.ged, "Fourth St"));
  EXPECT_FALSE(has(gone.warnings, "ADR ")) << gone.warnings;
  EXPECT_TRUE(has(exportDb(db.source).ged, "3 ADR1 4 Fourth St\n"));
}

struct DamageCase {
  const char* name;
  // Changes the record lists before build(); a plain function pointer, so the lambdas in the table
  // cannot capture anything.
  void (*damage)(Db&);
  // The text after "klggedcom: warning: ", without the newline.
  const char* warning;  // empty: no warning wanted
  // Null where no line is to be checked.
  const char* absent;   // a line that must not be written
};

// The first argument of num picks the field. In a person 173 is the father, 175 the mother, 177
// the family group, 179 the address and 201 the first spouse; in a family group 240 is the fourth
// child, 274 the preparer and 278 the second comment. A link equal to the record count is still
// good, so father 11 of 11 gives no warning and father 12 does.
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
  // The counts are given here instead of being left to the lists. ChildPastItsFile removes the
  // last person while the count stays 11, so PED 11 must be reported as an empty record and not as
  // past the count.
  db.build(11, 4, 2);
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  // The fixture's own disagreement is always the one other warning.
  std::string own = "lists child PED 10";
  std::string wanted = c.warning;
  // A damage can also remove the fixture's own warning, as ChildPastItsFile does by clearing the
  // father of PED 10, so that warning is counted only if it is present. A bad link beside it makes
  // 2.
  EXPECT_EQ(r.warningCount, (wanted.empty() ? 0 : 1) + (has(r.warnings, own) ? 1 : 0)) << r.warnings;
  if (!wanted.empty()) {
    // Prefix and newline make this a match of the whole line, which must appear exactly once.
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
  // Field 228 links an address on to the next. Address 1 already leads to 2, and now 2 leads back
  // to 1.
  db.adr[1].num(228, 1);
  db.build();
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  // Each address is written once and the walk ends where it comes round to the first.
  EXPECT_EQ(countOf(recordOf(r.ged, "@I1@"), "1 RESI"), 2);
  // The looped link is still exported as a family; it is not dropped as damage.
  EXPECT_FALSE(familyWith(r.ged, {"1 HUSB @I3@", "1 CHIL @I1@"}).empty());
}

TEST(Export, QuietDropsTheWarningsButStillCountsThem) {
  Db db = gedtest::fullFixture();
  klg::GedcomOptions o;
  o.quiet = true;
  gedtest::Result r = exportDb(db.source, o);
  EXPECT_EQ(r.warnings, "");
  // The count still includes the fixture's disagreement over child PED 10, though its text is not
  // printed.
  EXPECT_EQ(r.warningCount, 1);
}

TEST(Export, AnEmptyDatabaseIsAValidFile) {
  Db db;
  db.build();
  gedtest::Result r = exportDb(db.source);
  ASSERT_EQ(r.code, 0);
  gedtest::expectValidGedcom(r.ged);
  // A GEDCOM header must name a submitter, so @U0@ is written even without persons or preparers,
  // here under the name Kinship Ledger.
  EXPECT_TRUE(has(r.ged, "0 @U0@ SUBM\n1 NAME Kinship Ledger\n"));
}

}  // namespace

namespace {

// Persons 1 and 2 married to each other, of the given sex codes, each
// naming the other as spouse 1.
Db couple(char lower, char higher) {
  Db db;
  db.ped = {gedtest::person(1, lower, "Low", "", "ONE").num(201, 2).text(55, 10, "1870"),
            gedtest::person(2, higher, "High", "", "TWO").num(201, 1).text(55, 10, "1870")};
  db.build();
  return db;
}

struct RoleCase {
  const char* name;
  char lower, higher;
  int husband, wife;
};

class Roles : public testing::TestWithParam<RoleCase> {};

TEST_P(Roles, HusbandAndWifeBySexWhateverTheRecordOrder) {
  const RoleCase& c = GetParam();
  Db db = couple(c.lower, c.higher);
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_EQ(recordOf(r.ged, "@F1@"), "0 @F1@ FAM\n1 HUSB @I" + std::to_string(c.husband) + "@\n1 WIFE @I" +
                                         std::to_string(c.wife) + "@\n1 MARR\n2 DATE 1870\n");
  // The same when only one of them names the other.
  for (int names : {0, 1}) {
    db.ped[static_cast<size_t>(1 - names)].num(201, 0);
    db.build();
    std::string one = recordOf(exportDb(db.source).ged, "@F1@");
    EXPECT_TRUE(has(one, "1 HUSB @I" + std::to_string(c.husband) + "@\n1 WIFE @I" + std::to_string(c.wife) + "@\n"))
        << names << "\n" << one;
    db = couple(c.lower, c.higher);
  }
}

const RoleCase kRoles[] = {
    {"WomanFirst", 'F', 'M', 2, 1},        {"WomanLast", 'M', 'F', 1, 2},
    {"BlankFirstWithAMan", ' ', 'M', 2, 1}, {"BlankLastWithAMan", 'M', ' ', 1, 2},
    {"BlankFirstWithAWoman", ' ', 'F', 1, 2}, {"BlankLastWithAWoman", 'F', ' ', 2, 1},
    {"LowerCaseCodes", 'f', 'm', 2, 1},     {"UnknownCodeWithAMan", 'X', 'M', 2, 1},
    {"TwoMen", 'M', 'M', 1, 2},             {"TwoWomen", 'F', 'F', 1, 2},
    {"TwoBlanks", ' ', ' ', 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Couples, Roles, testing::ValuesIn(kRoles),
                         [](const testing::TestParamInfo<RoleCase>& i) { return i.param.name; });

TEST(Export, ParentsOfAChildTakeTheirRolesBySexToo) {
  // The child names a woman as father and a man of blank sex as mother.
  Db db;
  db.ped = {gedtest::person(1, 'F', "Ann", "", "A"), gedtest::person(2, ' ', "Bo", "", "B"),
            gedtest::person(3, 'M', "Cy", "", "B").num(173, 1).num(175, 2)};
  db.ped[1].text(8, 1, "M");
  db.build();
  EXPECT_EQ(recordOf(exportDb(db.source).ged, "@F1@"), "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I1@\n1 CHIL @I3@\n");
}

TEST(Export, EachMarriageDateFromTheFieldOfItsSpouse) {
  Db db;
  db.ped = {gedtest::person(1, 'M', "Max", "", "A"), gedtest::person(2, 'F', "Una", "", "B"),
            gedtest::person(3, 'F', "Dua", "", "C"), gedtest::person(4, 'F', "Tria", "", "D")};
  db.ped[0].num(201, 2).num(203, 3).num(205, 4).text(55, 10, "1871").text(181, 10, "1882").text(191, 10, "1893");
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_TRUE(has(familyWith(r.ged, {"1 WIFE @I2@"}), "1 MARR\n2 DATE 1871\n")) << r.ged;
  EXPECT_TRUE(has(familyWith(r.ged, {"1 WIFE @I3@"}), "1 MARR\n2 DATE 1882\n")) << r.ged;
  EXPECT_TRUE(has(familyWith(r.ged, {"1 WIFE @I4@"}), "1 MARR\n2 DATE 1893\n")) << r.ged;
}

TEST(Export, OnATieTheHeaderNamesTheLowerPreparer) {
  Db db = gedtest::fullFixture();
  // Group 1 names preparer 5 and group 6 (person 3's) preparer 3: once each.
  db.grp[0].num(274, 5);
  db.grp.push_back(gedtest::grpRecord(5, 'P').text(8, 30, "Second Preparer"));
  db.grp.push_back(gedtest::familyGroup(6, 3).num(274, 3));
  db.ped[2].num(177, 6);
  db.build();
  EXPECT_TRUE(has(exportDb(db.source).ged, "2 NAME klggedcom\n1 SUBM @U3@\n"));
  // A second person naming preparer 5 breaks the tie.
  db.grp.push_back(gedtest::familyGroup(7, 4).num(274, 5));
  db.ped[3].num(177, 7);
  db.build();
  EXPECT_TRUE(has(exportDb(db.source).ged, "2 NAME klggedcom\n1 SUBM @U5@\n"));
}

TEST(Export, EveryPersonWhoNamesAnAddressGetsIt) {
  Db db;
  // 1 and 2 share address 1, which links on to address 2; address 3 names
  // person 3 only; address 4 names person 1, who reaches it also through
  // the chain from address 2.
  db.ped = {gedtest::person(1, 'M', "Al", "", "A").num(179, 1), gedtest::person(2, 'F', "Bea", "", "A").num(179, 1),
            gedtest::person(3, 'M', "Cy", "", "C")};
  db.adr = {gedtest::address(1, 1).text(38, 30, "1 First St").num(228, 2),
            gedtest::address(2, 1).text(38, 30, "2 Second St").num(228, 4),
            gedtest::address(3, 3).text(38, 30, "3 Third St"),
            gedtest::address(4, 1).text(38, 30, "4 Fourth St")};
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_EQ(r.warningCount, 0) << r.warnings;
  std::string streets[] = {"1 First St", "2 Second St", "3 Third St", "4 Fourth St"};
  const int wanted[3][4] = {{1, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 0}};
  for (int p = 0; p < 3; ++p) {
    std::string rec = recordOf(r.ged, "@I" + std::to_string(p + 1) + "@");
    for (int a = 0; a < 4; ++a)
      EXPECT_EQ(countOf(rec, "3 ADR1 " + streets[a] + "\n"), wanted[p][a]) << "person " << p + 1 << " " << streets[a];
  }
}

TEST(Export, EverySealingToParentsNamesAFamilyThatNamesTheChild) {
  Db db;
  // 1 has no parents in the data, 2 has a mother; both are sealed.
  db.ped = {gedtest::person(1, 'M', "Al", "", "A").num(177, 1), gedtest::person(2, 'F', "Bea", "", "A").num(177, 2),
            gedtest::person(3, 'F', "Cat", "", "A")};
  db.ped[1].num(175, 3);
  db.grp = {gedtest::familyGroup(1, 1).text(164, 10, "1900"), gedtest::familyGroup(2, 2).text(174, 10, "LOGAN")};
  db.source.religiousStyle = "LDS";
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_EQ(recordOf(r.ged, "@F1@"), "0 @F1@ FAM\n1 WIFE @I3@\n1 CHIL @I2@\n");
  EXPECT_EQ(recordOf(r.ged, "@F2@"), "0 @F2@ FAM\n1 CHIL @I1@\n");
  EXPECT_TRUE(has(recordOf(r.ged, "@I1@"), "1 SLGC\n2 DATE 1900\n2 FAMC @F2@\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I2@"), "1 SLGC\n2 TEMP LOGAN\n2 FAMC @F1@\n"));
  // No sealing, no family: outside the LDS style the fields are user fields.
  db.source.religiousStyle = "CHR";
  EXPECT_TRUE(recordOf(exportDb(db.source).ged, "@F2@").empty());
}

TEST(Export, OneSourceForOneTextCitedByEveryPersonWhoGivesIt) {
  Db db;
  db.ped = {gedtest::person(1, 'M', "Al", "", "A").num(177, 1), gedtest::person(2, 'F', "Bea", "", "B").num(177, 2),
            gedtest::person(3, 'F', "Cat", "", "C").num(177, 3)};
  db.grp = {gedtest::familyGroup(1, 1).num(276, 4).num(278, 6), gedtest::familyGroup(2, 2).num(276, 5),
            gedtest::familyGroup(3, 3).num(276, 6),
            gedtest::grpRecord(4, 'C').text(8, 55, "Parish register"),
            gedtest::grpRecord(5, 'C').text(8, 55, "Parish register").text(63, 40, "None"),
            gedtest::grpRecord(6, 'C').text(8, 55, "Family bible")};
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  EXPECT_EQ(countOf(r.ged, " SOUR\n"), 2) << r.ged;
  EXPECT_EQ(recordOf(r.ged, "@S4@"), "0 @S4@ SOUR\n1 TITL Parish register\n");
  EXPECT_EQ(recordOf(r.ged, "@S6@"), "0 @S6@ SOUR\n1 TITL Family bible\n");
  EXPECT_TRUE(has(recordOf(r.ged, "@I1@"), "1 SOUR @S4@\n1 SOUR @S6@\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I2@"), "1 SOUR @S4@\n1 NOTE Other Marriages: None\n"));
  EXPECT_TRUE(has(recordOf(r.ged, "@I3@"), "1 SOUR @S6@\n"));
  // A person whose two comment records give one text cites it once.
  db.grp[0].num(278, 5);
  db.build();
  EXPECT_EQ(countOf(recordOf(exportDb(db.source).ged, "@I1@"), "1 SOUR @S4@"), 1);
}

TEST(Export, TitlesApartInTheirLastByteAreTwoSources) {
  // Titles of 1, 7, 8, 9, 16 and 111 bytes (both parts full), each given
  // twice: the second time by a record whose title differs in its last
  // byte, and a third time as it was.
  const std::string longOne(55, 'x'), longTwo = std::string(54, 'y') + "z";
  struct Title {
    std::string one, two;
  };
  const Title titles[] = {{"A", ""}, {"Bible 1", ""}, {"Bibles 1", ""}, {"Register1", ""},
                          {"Parish register1", ""}, {longOne, longTwo}};
  Db db;
  // The comment records follow the groups.
  const int firstComment = static_cast<int>(std::size(titles)) + 1;
  int c = firstComment;
  for (size_t k = 0; k < std::size(titles); ++k) {
    int n = static_cast<int>(k) + 1;
    db.ped.push_back(gedtest::person(n, 'M', "Al", "", "A").num(177, n));
    db.grp.push_back(gedtest::familyGroup(n, n).num(276, c).num(278, c + 1).num(280, c + 2));
    c += 3;
  }
  c = firstComment;
  for (const Title& t : titles) {
    std::string last = t.two.empty() ? t.one : t.two;
    std::string changedOne = t.two.empty() ? t.one.substr(0, t.one.size() - 1) + "~" : t.one;
    std::string changedTwo = t.two.empty() ? "" : t.two.substr(0, t.two.size() - 1) + "~";
    db.grp.push_back(gedtest::grpRecord(c, 'C').text(8, 55, t.one).text(133, 55, t.two));
    db.grp.push_back(gedtest::grpRecord(c + 1, 'C').text(8, 55, changedOne).text(133, 55, changedTwo));
    db.grp.push_back(gedtest::grpRecord(c + 2, 'C').text(8, 55, t.one).text(133, 55, t.two));
    c += 3;
  }
  db.build();
  gedtest::Result r = exportDb(db.source);
  EXPECT_EQ(countOf(r.ged, " SOUR\n"), 2 * static_cast<int>(std::size(titles))) << r.ged;
  c = firstComment;
  for (size_t k = 0; k < std::size(titles); ++k, c += 3) {
    std::string person = recordOf(r.ged, "@I" + std::to_string(k + 1) + "@");
    std::string first = "@S" + std::to_string(c) + "@", second = "@S" + std::to_string(c + 1) + "@";
    // The third record's title is the first's: cited once.
    EXPECT_EQ(countOf(person, "1 SOUR "), 2) << person;
    EXPECT_TRUE(has(person, "1 SOUR " + first + "\n1 SOUR " + second + "\n")) << person;
  }
  std::string longest = "@S" + std::to_string(c - 3) + "@";
  EXPECT_EQ(recordOf(r.ged, longest), "0 " + longest + " SOUR\n1 TITL " + longOne + longTwo + "\n");
}

TEST(Export, ASlashInANameKeepsTheNameLineWhole) {
  Db db;
  db.ped = {gedtest::person(1, 'F', "Anna/Marie", "", "We/ber"), gedtest::person(2, 'M', "Tab\tDel\x7f" "End", "", "X")};
  db.build();
  gedtest::Result r = exportDb(db.source);
  EXPECT_TRUE(has(recordOf(r.ged, "@I1@"), "1 NAME Anna\u2044Marie /We\u2044ber/\n2 GIVN Anna/Marie\n2 SURN We/ber\n"))
      << r.ged;
  EXPECT_TRUE(has(recordOf(r.ged, "@I2@"), "1 NAME Tab Del End /X/\n"));
}

// Name parts are copied eight bytes at a time up to the first slash: a
// slash as the last byte of such a word, as the first byte after one, and
// no slash at all, in the given names and the surname; a part of 4 to 16
// bytes without one at once.
TEST(Export, ASlashBesideEightLettersOfANameIsAFractionSlashToo) {
  struct Name {
    const char* first;
    const char* middle;
    const char* last;
  } kNames[] = {{"Abcdefg/", "", "Xyzuvwt/"},
                {"Abcdefgh/i", "", "Xyzuvwtr/s"},
                {"Abcdefgh", "Ijklmnop", "Abcdefghijklmn"},
                {"Abcd", "Efg/hij", "Abcdefghijklm/"},
                // Parts of 4 to 16 bytes are looked at in two pieces that
                // overlap: a slash first or last in each, and none.
                {"/bcd", "", "Xyz/"},
                {"Abc/efg", "", "A/"},
                {"Abcd", "", "Abcde/"},
                {"/bcdefgh", "", "Xyzuvwtrabcde/"},
                {"Abcdefg", "Hijklmn/", "Xyzu"},
                {"Abcdefg", "Hijklmno", "Xyzuvwt"}};
  auto fraction = [](std::string t) {
    for (size_t at = t.find('/'); at != std::string::npos; at = t.find('/', at)) t.replace(at, 1, "\u2044");
    return t;
  };
  Db db;
  for (size_t k = 0; k < std::size(kNames); ++k)
    db.ped.push_back(gedtest::person(static_cast<int>(k + 1), 'F', kNames[k].first, kNames[k].middle, kNames[k].last));
  db.build();
  gedtest::Result r = exportDb(db.source);
  for (size_t k = 0; k < std::size(kNames); ++k) {
    const Name& n = kNames[k];
    std::string given = std::string(n.first) + (*n.middle ? std::string(" ") + n.middle : "");
    std::string lines = "1 NAME " + fraction(given) + " /" + fraction(n.last) + "/\n2 GIVN " + given + "\n2 SURN " +
                        n.last + "\n";
    std::string xref = "@I" + std::to_string(k + 1) + "@";
    EXPECT_TRUE(has(recordOf(r.ged, xref), lines)) << lines << r.ged;
  }
}

TEST(Export, StatusWordsOfTheOrdinancesAsTheirStatus) {
  Db db;
  db.ped = {gedtest::person(1, 'M', "Al", "", "A").num(177, 1).num(201, 2),
            gedtest::person(2, 'F', "Bea", "", "B").num(201, 1)};
  db.grp = {gedtest::familyGroup(1, 1).text(8, 10, "CHILD").text(164, 10, "BIC").text(184, 10, "Completed")
                .text(204, 10, "DNS").text(214, 10, "LOGAN")};
  db.source.religiousStyle = "LDS";
  db.build();
  gedtest::Result r = exportDb(db.source);
  gedtest::expectValidGedcom(r.ged);
  std::string p1 = recordOf(r.ged, "@I1@");
  EXPECT_TRUE(has(p1, "1 BAPL\n2 STAT CHILD\n")) << p1;
  EXPECT_TRUE(has(p1, "1 SLGC\n2 FAMC @F2@\n2 STAT BIC\n")) << p1;
  EXPECT_TRUE(has(p1, "1 ENDL\n2 STAT COMPLETED\n")) << p1;
  EXPECT_TRUE(has(recordOf(r.ged, "@F1@"), "1 SLGS\n2 TEMP LOGAN\n2 STAT DNS\n")) << r.ged;
  EXPECT_FALSE(has(r.ged, "DATE (")) << r.ged;
  // A word of another ordinance stays a phrase.
  db.grp[0].text(8, 10, "BIC");
  db.build();
  EXPECT_TRUE(has(recordOf(exportDb(db.source).ged, "@I1@"), "1 BAPL\n2 DATE (BIC)\n"));
}

TEST(Export, TheSummaryCountsWhatWasWritten) {
  Db db = gedtest::fullFixture();
  gedtest::Result r = exportDb(db.source);
  // 11 persons; 4 families of the data and one of a sealing; one source;
  // one warning; "early 1860" the only phrase.
  EXPECT_EQ(r.summary, "11 persons, 5 families, 1 source, 1 warning, 1 date kept as a phrase");
  // Numeric dates mostly of the other order: a hint, in both directions.
  Db days;
  days.ped = {gedtest::person(1, 'M', "A", "", "A").text(45, 10, "25-12-1890").text(65, 10, "13-01-1950"),
              gedtest::person(2, 'F', "B", "", "B").text(45, 10, "01-02-1890")};
  days.build();
  gedtest::Result mixed = exportDb(days.source);
  EXPECT_EQ(mixed.summary, "2 persons, 0 families, 0 sources, 0 warnings, 2 dates kept as phrases "
                           "(2 of 3 numeric dates could not be read: try --day-first)");
  klg::GedcomOptions dayFirst;
  dayFirst.dayFirst = true;
  EXPECT_EQ(exportDb(days.source, dayFirst).summary, "2 persons, 0 families, 0 sources, 0 warnings, 0 dates kept as phrases");
  // Half of them is not most.
  days.ped[0].text(65, 10, "01-13-1950");
  days.ped[1].text(45, 10, "1890");
  days.build();
  EXPECT_EQ(exportDb(days.source).summary, "2 persons, 0 families, 0 sources, 0 warnings, 1 date kept as a phrase");
}

TEST(Export, ASelectionCutAt2000IsNamedInAWarning) {
  Db db = gedtest::fullFixture();
  klg::GedcomOptions o;
  o.selection = true;
  db.source.selected.assign(2000, 1);
  db.source.selectionName = "C:SAMPLE.ARR";
  gedtest::Result whole = exportDb(db.source, o);
  EXPECT_EQ(whole.warningCount, 0) << whole.warnings;
  db.source.selectionCut = true;
  gedtest::Result cut = exportDb(db.source, o);
  EXPECT_EQ(cut.warnings, "klggedcom: warning: C:SAMPLE.ARR holds more than 2000 numbers; the first 2000 are taken\n");
}

// The export reads its files on through blocks of many records, taking
// the records a block holds one after the other: read so, over files of
// several blocks each whose last record is cut short, it is the export of
// the same bytes in memory, and of the files read one record at a time.
TEST(Export, RecordFilesReadOnThroughBlocksGiveTheExportOfTheirBytes) {
  klgtest::Install inst(4000);
  std::map<std::string, std::string> bytes;
  for (const char* name : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"}) {
    std::string whole = klgtest::readFile(inst.file(name));
    // A scan block of each file holds at most 128 KiB.
    ASSERT_GT(whole.size(), 131072u) << name;
    bytes[name] = whole.substr(0, whole.size() - 100);
    klgtest::writeFile(inst.file(name), bytes[name]);
  }
  klg::GedcomInstallation files;
  std::string error;
  ASSERT_TRUE(klg::openInstallation(klgtest::settingsIn(inst.dir), false, files, error)) << error;
  gedtest::Result read = exportDb(files.source);
  klg::GedcomSource memory = files.source;
  memory.ped.file = memory.grp.file = memory.adr.file = nullptr;
  memory.ped.bytes = bytes["SAMPLE.PED"];
  memory.grp.bytes = bytes["SAMPLE.GRP"];
  memory.adr.bytes = bytes["SAMPLE.ADR"];
  gedtest::Result held = exportDb(memory);
  for (klg::RecordFile* f : {&files.ped, &files.grp, &files.adr}) f->readAhead = 0;
  gedtest::Result single = exportDb(files.source);
  EXPECT_EQ(read.code, 0);
  EXPECT_TRUE(has(read.ged, "0 @I4000@ INDI"));
  for (const gedtest::Result* other : {&held, &single}) {
    EXPECT_EQ(read.code, other->code);
    EXPECT_TRUE(read.ged == other->ged);
    EXPECT_EQ(read.warnings, other->warnings);
  }
}

}  // namespace
