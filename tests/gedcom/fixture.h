// Small databases for the export, written byte by byte in the layouts of
// the record files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "db/records.h"
#include "gedcom/export.h"

namespace gedtest {

// A record of `length` bytes, zero for "empty", with fields put at their
// 1-based positions as the layout screens number them.
struct Rec {
  std::string bytes;
  explicit Rec(int length, char type) : bytes(static_cast<size_t>(length), '\0') {
    if (type == 0) return;
    // Text fields of a written record are blank-padded: everything before
    // the numbers starts as blanks.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = ' ';
    bytes[0] = type;
    bytes[1] = 'A';
  }
  Rec& text(int pos, int len, const std::string& t) {
    for (int i = 0; i < len; ++i)
      bytes[static_cast<size_t>(pos - 1 + i)] = i < static_cast<int>(t.size()) ? t[static_cast<size_t>(i)] : ' ';
    return *this;
  }
  Rec& num(int pos, int value) {
    uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(value));
    bytes[static_cast<size_t>(pos - 1)] = static_cast<char>(v & 0xff);
    bytes[static_cast<size_t>(pos)] = static_cast<char>(v >> 8);
    return *this;
  }
  Rec& flag(char f) {
    bytes[1] = f;
    return *this;
  }
};

// A person record with its number, sex and names.
inline Rec person(int n, char sex, const std::string& first, const std::string& middle,
                  const std::string& last) {
  Rec r(klg::kPedLength, 'P');
  r.num(6, n).text(8, 1, std::string(1, sex)).text(9, 12, first).text(21, 10, middle).text(31, 14, last);
  for (int pos : {173, 175, 177, 179, 201, 203, 205, 207, 209, 211}) r.num(pos, 0);
  return r;
}

inline Rec familyGroup(int n, int pedigree) {
  Rec r(klg::kGrpLength, 'G');
  r.num(6, n);
  for (int pos = 224; pos <= 280; pos += 2) r.num(pos, 0);
  r.num(230, pedigree);
  return r;
}

inline Rec grpRecord(int n, char type) {
  Rec r(klg::kGrpLength, type);
  r.num(6, n);
  return r;
}

inline Rec address(int n, int ped) {
  Rec r(klg::kAdrLength, 'A');
  r.num(6, n).num(226, ped).num(228, 0).text(230, 1, "Y");
  return r;
}

// Records in file order: index 0 is record 1; an empty Rec leaves a gap.
struct Db {
  std::vector<Rec> ped, grp, adr;
  std::string pedBytes, grpBytes, adrBytes;
  klg::GedcomSource source;

  static std::string join(const std::vector<Rec>& recs) {
    std::string out;
    for (const Rec& r : recs) out += r.bytes;
    return out;
  }
  // The source over the records as they are now; counts default to the
  // number of records.
  klg::GedcomSource& build(int pedCount = -1, int grpCount = -1, int adrCount = -1) {
    pedBytes = join(ped);
    grpBytes = join(grp);
    adrBytes = join(adr);
    source.ped = {nullptr, pedBytes, static_cast<int16_t>(pedCount < 0 ? static_cast<int>(ped.size()) : pedCount)};
    source.grp = {nullptr, grpBytes, static_cast<int16_t>(grpCount < 0 ? static_cast<int>(grp.size()) : grpCount)};
    source.adr = {nullptr, adrBytes, static_cast<int16_t>(adrCount < 0 ? static_cast<int>(adr.size()) : adrCount)};
    return source;
  }
};

struct Result {
  int code = 0;
  std::string ged;
  std::string warnings;
  long warningCount = 0;
  std::string summary;
};

inline Result exportDb(const klg::GedcomSource& src, const klg::GedcomOptions& options = {}) {
  Result r;
  klg::GedcomOut out;
  klg::GedcomWarnings w;
  r.code = klg::writeGedcom(src, options, out, w);
  r.ged = out.bytes;
  r.warnings = w.text;
  r.warningCount = w.count;
  r.summary = klg::gedcomSummary(w, options.dayFirst);
  return r;
}

// The lines of one level-0 record ("@I3@", "@F1@") of a GEDCOM text,
// its first line included; empty when it is not there.
inline std::string recordOf(const std::string& ged, const std::string& xref) {
  size_t at = ged.find("0 " + xref + " ");
  if (at == std::string::npos) return "";
  size_t end = ged.find("\n0 ", at + 1);
  return ged.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

}  // namespace gedtest

namespace gedtest {

// CP437 letters used by the fixture.
inline constexpr char kEAcute = '\x82', kEAcuteCap = '\x90', kUUml = '\x81', kUUmlCap = '\x9a',
                      kNTilde = '\xa4', kNTildeCap = '\xa5', kAUmlCap = '\x8e';

// A database with every kind of record and link: couples named from both
// sides and from one, a second marriage, a single mother, a child known
// only from a family group's list, a child whose list and own numbers
// disagree, an inactive person, LDS ordinances with known and unknown
// temples, a preparer, a comment record and two linked addresses.
inline Db fullFixture() {
  using std::string;
  Db db;
  Rec p1 = person(1, 'M', "John", string("") + kEAcuteCap + "douard", string("M") + kUUmlCap + "LLER");
  p1.text(45, 10, "03-15-1850").text(55, 10, "06-01-1875").text(65, 10, "ABT 1920");
  p1.text(75, 18, string("Z") + kUUml + "rich").text(103, 14, "Switzerland");
  p1.text(117, 18, "Bern").text(145, 14, "Switzerland").text(159, 14, "Farmer");
  p1.num(177, 1).num(179, 1).num(201, 2).num(203, 5).text(181, 10, "1890").num(207, 7);
  Rec p2 = person(2, 'F', string("") + kAUmlCap + "nne", "", string("PE") + kNTildeCap + "A");
  p2.text(45, 10, "12/2/1852").text(55, 10, "06-01-1875").num(177, 2).num(201, 1);
  Rec p3 = person(3, 'M', "Carl", "", string("M") + kUUmlCap + "LLER");
  p3.text(45, 10, "4 MAR 1877").num(173, 1).num(175, 2);
  Rec p4 = person(4, 'F', "Lena", "", string("M") + kUUmlCap + "LLER");
  p4.text(45, 10, "MAY 1879").num(175, 2);
  Rec p5 = person(5, 'F', "Rosa", "", "BRANDT");
  p5.text(55, 10, "1890").num(201, 1);
  Rec p6 = person(6, 'M', "Otto", "", string("M") + kUUmlCap + "LLER");
  p6.text(45, 10, "1891").num(173, 1).num(175, 5);
  Rec p7 = person(7, 'F', "Clara", "", "WEISS");
  p7.text(45, 10, "early 1860");
  Rec p8 = person(8, 'M', "Hans", "", "WEISS");
  p8.num(175, 7).text(45, 10, "BEF 1885");
  Rec p9 = person(9, 'M', "Peter", "", string("GR") + kUUmlCap + "N");
  p9.flag('D').num(173, 1).num(175, 2);
  Rec p10 = person(10, 'M', "Emil", "", "VOGT");
  p10.num(173, 11);
  Rec p11 = person(11, 'M', "Karl", "", "VOGT");
  p11.text(159, 14, string("Caf") + kEAcute + " owner");
  db.ped = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11};

  Rec g1 = familyGroup(1, 1);
  g1.text(8, 10, "1858").text(18, 10, "04-01-1850").text(28, 18, string("Z") + kUUml + "rich");
  g1.text(56, 14, "Switzerland").text(70, 18, "Bern").text(98, 14, "Switzerland");
  g1.text(112, 10, "1920?").text(122, 18, "Bern");
  g1.text(164, 10, "1900").text(174, 10, "SALT LAKE").text(184, 10, "1901").text(194, 10, "LOGAN");
  g1.text(204, 10, "1902").text(214, 10, "ST GEORGE");
  g1.num(234, 3).num(236, 4).num(238, 10).num(274, 3).num(276, 4);
  Rec g2 = familyGroup(2, 2);
  g2.text(184, 10, "1903").text(194, 10, "NAUVOO OLD").text(18, 10, "1852");
  Rec g3 = grpRecord(3, 'P');
  g3.text(8, 30, "Margaret HALL").text(38, 30, "12 Oak Street").text(68, 30, "Springfield, IL  62701");
  g3.text(98, 18, "(217) 555-0101").text(116, 30, "Tom HALL");
  Rec g4 = grpRecord(4, 'C');
  g4.text(8, 55, "Parish register of St. Peter").text(133, 55, "and the family bible");
  g4.text(63, 40, "None known").text(103, 30, "Names as in the register");
  db.grp = {g1, g2, g3, g4};

  Rec a1 = address(1, 1);
  a1.text(8, 30, string("John M") + kUUml + "ller").text(38, 30, "Bahnhofstrasse 1");
  a1.text(68, 30, string("8001 Z") + kUUml + "rich").text(98, 30, "Switzerland");
  a1.text(128, 14, "+41 44 1234").text(142, 14, "Cousin").num(228, 2);
  Rec a2 = address(2, 1);
  a2.text(8, 30, "Summer house").text(38, 30, "Lake Road 5");
  db.adr = {a1, a2};

  db.source.religiousStyle = "LDS";
  db.source.labels = {"OCCUPATION", "CONFIRMED", "CONF-PLACE", "IMMIGRATED", "SHIP", "NATURALIZED",
                      "NAT-COURT", "RELATIONSHIP", "ALT PHONE", "BIRTHDAY", "NEWSLETTER",
                      "FAMILY ASSN", "REMARKS"};
  db.source.databaseName = "FIXTURE";
  db.build();
  return db;
}

}  // namespace gedtest
