// Four generations of one family, with persons living and not by each
// clause of the living rule, for the branch and privacy options. Today is
// 2027 (kFamilyDate): a birth year of 1917 is the last that counts as living.
#pragma once
#include <string>
#include <vector>

#include "fixture.h"

namespace gedtest {

inline constexpr const char* kFamilyDate = "06-15-2027";

//  1 Albert ALDER  b 1850 d 1920              = 2 Berta BLUM b 1852, buried 1930
//  ├ 3 Conrad      b 1920, death place only   = 4 Dora DORN b 1916 (nothing else)
//  │ └ 6 Felix     b 1917           LIVING    = 7 Gina GRAU undated  LIVING
//  │   ├ 9 Ida     b 1990           LIVING      (7's father 8 Hugo GRAU b 1940, burial place only)
//  │   └ 10 Jonas  christened 2001  LIVING
//  └ 5 Egon        b 1925 d 1999              = 12 Lotte LANG b 1950 LIVING
//  11 Kurt KRAUS, christened 1800, unrelated.
inline Db familyFixture() {
  Db db;
  Rec albert = person(1, 'M', "Albert", "", "ALDER");
  albert.text(45, 10, "1850").text(65, 10, "1920").num(177, 1).num(201, 2).text(55, 10, "1878");
  Rec berta = person(2, 'F', "Berta", "", "BLUM");
  berta.text(45, 10, "1852").num(177, 2).num(201, 1);
  Rec conrad = person(3, 'M', "Conrad", "", "ALDER");
  conrad.text(45, 10, "1920").text(117, 18, "Basel").num(173, 1).num(175, 2).num(177, 3);
  conrad.num(201, 4).text(55, 10, "1940");
  Rec dora = person(4, 'F', "Dora", "", "DORN");
  dora.text(45, 10, "1916").num(201, 3);
  Rec egon = person(5, 'M', "Egon", "", "ALDER");
  egon.text(45, 10, "1925").text(65, 10, "11-11-1999").num(173, 1).num(175, 2).num(179, 3);
  egon.num(201, 12).text(55, 10, "1975");
  Rec felix = person(6, 'M', "Felix", "", "ALDER");
  felix.text(45, 10, "03-04-1917").text(75, 18, "Olten").num(173, 3).num(175, 4).num(177, 4);
  felix.num(201, 7).text(55, 10, "06-01-1985").text(159, 14, "Baker").num(207, 77);
  Rec gina = person(7, 'F', "Gina", "", "GRAU");
  gina.num(173, 8).num(177, 5).num(201, 6).text(159, 14, "Teacher");
  Rec hugo = person(8, 'M', "Hugo", "", "GRAU");
  hugo.text(45, 10, "1940").num(177, 6);
  Rec ida = person(9, 'F', "Ida", "Maria", "ALDER");
  ida.text(45, 10, "07-08-1990").text(75, 18, "Winterthur").text(103, 14, "Thurgau");
  ida.num(173, 6).num(175, 7).num(177, 7).num(179, 1).num(209, 88);
  Rec jonas = person(10, 'M', "Jonas", "", "ALDER");
  jonas.num(173, 6).num(175, 7).num(177, 8);
  Rec kurt = person(11, 'M', "Kurt", "", "KRAUS");
  kurt.num(177, 9);
  Rec lotte = person(12, 'F', "Lotte", "", "LANG");
  lotte.text(45, 10, "1950").num(201, 5).text(55, 10, "05-05-1975");
  db.ped = {albert, berta, conrad, dora, egon, felix, gina, hugo, ida, jonas, kurt, lotte};

  Rec g1 = familyGroup(1, 1);
  g1.text(70, 18, "Aarau").num(274, 10);
  Rec g2 = familyGroup(2, 2);
  g2.text(112, 10, "1930");
  Rec g3 = familyGroup(3, 3);
  g3.num(276, 11);
  Rec g4 = familyGroup(4, 6);
  g4.text(70, 18, "Luzern").text(8, 10, "1926").text(184, 10, "1937").text(194, 10, "LOGAN");
  Rec g5 = familyGroup(5, 7);
  g5.text(164, 10, "1961").text(174, 10, "MANTI");
  Rec g6 = familyGroup(6, 8);
  g6.text(122, 18, "Zug");
  Rec g7 = familyGroup(7, 9);
  g7.text(8, 10, "1998").text(164, 10, "1996").text(174, 10, "SALT LAKE");
  g7.text(184, 10, "2010").text(194, 10, "ST GEORGE").num(276, 12);
  Rec g8 = familyGroup(8, 10);
  g8.text(18, 10, "2001").text(28, 18, "Chur");
  Rec g9 = familyGroup(9, 11);
  g9.text(18, 10, "1800");
  Rec g10 = grpRecord(10, 'P');
  g10.text(8, 30, "Ruth ALDER").text(38, 30, "1 Main Street");
  Rec g11 = grpRecord(11, 'C');
  g11.text(8, 55, "Conrad register").text(63, 40, "Conrad none").text(103, 30, "Conrad spelled");
  Rec g12 = grpRecord(12, 'C');
  g12.text(8, 55, "Ida diary").text(63, 40, "Ida first marriage").text(103, 30, "Ida spelling");
  db.grp = {g1, g2, g3, g4, g5, g6, g7, g8, g9, g10, g11, g12};

  // Ida's chain runs on to a cabin that Egon's address also links to; a
  // fourth address names Gina without her naming it.
  Rec a1 = address(1, 9);
  a1.text(8, 30, "Seestrasse 9").text(38, 30, "8002 Zurich").text(128, 14, "044 999 0909");
  a1.text(142, 14, "Niece").num(228, 2);
  Rec a2 = address(2, 0);
  a2.text(8, 30, "Lake cabin").text(38, 30, "Uferweg 2");
  Rec a3 = address(3, 5);
  a3.text(8, 30, "Old mill").num(228, 2);
  Rec a4 = address(4, 7);
  a4.text(8, 30, "Ginagasse 4").text(128, 14, "555-0107");
  db.adr = {a1, a2, a3, a4};

  db.source.religiousStyle = "LDS";
  db.source.labels = {"OCCUPATION", "", "", "", "", "", "", "RELATIONSHIP", "", "", "", "", ""};
  db.source.databaseName = "FAMILY";
  db.build();
  return db;
}

// Every text of the living persons' records but the surnames, as the
// export without the privacy options writes them.
inline std::vector<std::string> livingTexts() {
  return {"Felix", "4 MAR 1917", "1917", "Olten", "1 JUN 1985", "Baker", "77", "Luzern", "1926",
          "1937", "LOGAN", "Gina", "Teacher", "1961", "MANTI", "Ida", "Maria", "8 JUL 1990",
          "Winterthur", "Thurgau", "88", "1998", "1996", "SLAKE", "2010", "SGEOR", "Ida diary",
          "Ida first marriage", "Ida spelling", "Seestrasse 9", "8002", "Zurich", "044 999 0909",
          "Niece", "Lake cabin", "Uferweg 2", "Ginagasse 4", "555-0107", "Jonas", "2001", "Chur",
          "Lotte", "5 MAY 1975", "1950"};
}

// Their texts as stored where the export writes another form.
inline std::vector<std::string> livingStoredTexts() {
  return {"03-04-1917", "06-01-1985", "07-08-1990", "05-05-1975", "SALT LAKE", "ST GEORGE", "8002 Zurich"};
}

}  // namespace gedtest
