// The rules of a GEDCOM file that every export must keep, checked on its text.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gedtest {

// One line taken apart: xref is kept without its '@' signs, and xref and value stay empty when the
// line has none.
struct Line {
  int level = 0;
  std::string xref, tag, value;
};

inline std::vector<Line> parseLines(const std::string& ged) {
  std::vector<Line> out;
  std::istringstream in(ged);
  for (std::string l; std::getline(in, l);) {
    Line line;
    size_t sp = l.find(' ');
    line.level = std::stoi(l.substr(0, sp));
    std::string rest = l.substr(sp + 1);
    // "0 @I12@ INDI" gives xref I12 and tag INDI; in "1 FAMS @F3@" the tag comes first, so the
    // pointer stays in value.
    if (!rest.empty() && rest[0] == '@') {
      size_t end = rest.find("@ ");
      line.xref = rest.substr(1, end - 1);
      rest = rest.substr(end + 2);
    }
    size_t vs = rest.find(' ');
    line.tag = rest.substr(0, vs);
    if (vs != std::string::npos) line.value = rest.substr(vs + 1);
    out.push_back(line);
  }
  return out;
}

// Lines, levels, pointers and the two-way links of persons and families.
inline void expectValidGedcom(const std::string& ged) {
  ASSERT_FALSE(ged.empty());
  EXPECT_EQ(ged.rfind("0 HEAD\n", 0), 0u);
  EXPECT_TRUE(ged.size() >= 7 && ged.substr(ged.size() - 7) == "0 TRLR\n");
  std::istringstream raw(ged);
  for (std::string l; std::getline(raw, l);) {
    EXPECT_LE(l.size(), 255u) << l;
    EXPECT_FALSE(!l.empty() && l.back() == ' ') << "trailing blank: " << l;
  }
  std::vector<Line> lines = parseLines(ged);
  std::set<std::string> records;
  // Starting at -1 holds the first line to level 0; after that a line may go one level deeper or
  // back up by any number.
  int previous = -1;
  for (const Line& l : lines) {
    EXPECT_LE(l.level, previous + 1) << l.tag << " " << l.value;
    previous = l.level;
    if (l.level == 0 && !l.xref.empty()) {
      EXPECT_TRUE(records.insert(l.xref).second) << l.xref;
    }
  }
  // who -> family for FAMC/FAMS from the person side and from the family side
  std::set<std::pair<std::string, std::string>> famc, fams, chil, spouses;
  std::string current;
  std::vector<std::string> stack(100);
  for (const Line& l : lines) {
    stack[static_cast<size_t>(l.level)] = l.tag;
    if (l.level == 0) current = l.xref;
    // A value between '@' signs is a pointer, unless it holds a doubled '@', which is text. The
    // records were gathered in the pass before, so it may name a record further down.
    if (l.value.size() > 2 && l.value.front() == '@' && l.value.back() == '@' &&
        l.value.find("@@") == std::string::npos) {
      std::string target = l.value.substr(1, l.value.size() - 2);
      EXPECT_TRUE(records.count(target)) << current << " " << l.tag << " " << l.value;
      if (l.level != 1) continue;
      if (l.tag == "FAMC") famc.insert({current, target});
      if (l.tag == "FAMS") fams.insert({current, target});
      // Links from the family side are stored turned round, as person then family, so the sets
      // match only when each link has its counterpart.
      if (l.tag == "CHIL") chil.insert({target, current});
      if (l.tag == "HUSB" || l.tag == "WIFE") spouses.insert({target, current});
    }
  }
  EXPECT_EQ(famc, chil);
  EXPECT_EQ(fams, spouses);
}

}  // namespace gedtest
