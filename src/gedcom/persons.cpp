#include "gedcom/persons.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "db/records.h"
#include "gedcom/dates.h"
#include "gedcom/export.h"
#include "gedcom/installation.h"

namespace klg {
namespace {

// The years a person counts as living after birth.
constexpr int kLivingYears = 110;

struct Person {
  bool present = false;
  char sex = 'U';
  int16_t grp = 0, adr = 0;
  std::array<int16_t, 2> parents{};  // father, mother
  std::array<int16_t, 3> spouses{};
  LifeFacts facts;
};

struct Group {
  char type = 0;
  std::array<int16_t, 20> children{};
  std::array<int16_t, 3> comments{};
  std::string christening;
  bool burial = false;
};

struct Address {
  bool present = false;
  int16_t ped = 0, next = 0;
};

struct Family {
  std::vector<Person> persons;
  std::vector<Group> groups;
  std::vector<Address> addresses;
  std::vector<std::vector<int16_t>> children, partners;  // by PED number
};

std::string textAt(const uint8_t* rec, int pos, int len) { return gedcomText(rec + pos - 1, len); }

// A date, town, county and state field one after the other, as death and
// burial are stored: recorded when any of them holds text.
bool recorded(const uint8_t* rec, int datePos, int townPos) {
  return !gedcomBlank(rec + datePos - 1, 10) || !gedcomBlank(rec + townPos - 1, 18 + 10 + 14);
}

// A link the plan follows: to a non-empty record of its file, not itself.
int16_t personLink(const Family& f, int16_t to, size_t from) {
  bool sound = to > 0 && static_cast<size_t>(to) < f.persons.size() &&
               f.persons[static_cast<size_t>(to)].present && static_cast<size_t>(to) != from;
  return sound ? to : 0;
}

int readAll(const GedcomSource& src, bool christenings, Family& f) {
  f.persons.assign(static_cast<size_t>(std::max<int16_t>(src.ped.count, 0)) + 1, Person{});
  f.groups.assign(static_cast<size_t>(std::max<int16_t>(src.grp.count, 0)) + 1, Group{});
  f.addresses.assign(static_cast<size_t>(std::max<int16_t>(src.adr.count, 0)) + 1, Address{});
  std::array<uint8_t, kGrpLength> rec{};  // the longest of the three
  for (size_t n = 1; n < f.persons.size(); ++n) {
    if (int code = readGedcomRecord(src.ped, kPedLength, static_cast<long>(n), rec.data())) return code;
    Person& p = f.persons[n];
    p.present = !recordIsEmpty(rec.data());
    if (!p.present) continue;
    char sex = static_cast<char>(std::toupper(rec[7]));
    p.sex = sex == 'M' || sex == 'F' ? sex : 'U';
    p.parents = {fieldInt16(rec.data(), 173), fieldInt16(rec.data(), 175)};
    p.grp = fieldInt16(rec.data(), 177);
    p.adr = fieldInt16(rec.data(), 179);
    p.spouses = {fieldInt16(rec.data(), 201), fieldInt16(rec.data(), 203), fieldInt16(rec.data(), 205)};
    p.facts.birth = textAt(rec.data(), 45, 10);
    p.facts.deathOrBurial = recorded(rec.data(), 65, 117);
  }
  for (size_t n = 1; n < f.groups.size(); ++n) {
    if (int code = readGedcomRecord(src.grp, kGrpLength, static_cast<long>(n), rec.data())) return code;
    Group& g = f.groups[n];
    g.type = static_cast<char>(rec[0]);
    if (g.type != 'G') continue;
    for (size_t k = 0; k < 20; ++k) g.children[k] = fieldInt16(rec.data(), 234 + 2 * static_cast<int>(k));
    g.comments = {fieldInt16(rec.data(), 276), fieldInt16(rec.data(), 278), fieldInt16(rec.data(), 280)};
    if (christenings) g.christening = textAt(rec.data(), 18, 10);
    g.burial = recorded(rec.data(), 112, 122);
  }
  for (size_t n = 1; n < f.addresses.size(); ++n) {
    if (int code = readGedcomRecord(src.adr, kAdrLength, static_cast<long>(n), rec.data())) return code;
    Address& a = f.addresses[n];
    a.present = !recordIsEmpty(rec.data());
    a.ped = fieldInt16(rec.data(), 226);
    a.next = fieldInt16(rec.data(), 228);
  }
  return 0;
}

const Group* groupOf(const Family& f, const Person& p) {
  if (p.grp <= 0 || static_cast<size_t>(p.grp) >= f.groups.size()) return nullptr;
  const Group& g = f.groups[static_cast<size_t>(p.grp)];
  return g.type == 'G' ? &g : nullptr;
}

// Parents as the export gives them: the child's own numbers, and a family
// group's child list where it fills a place the child left empty.
void resolveParents(Family& f) {
  for (size_t i = 1; i < f.persons.size(); ++i)
    for (int16_t& parent : f.persons[i].parents) parent = personLink(f, parent, i);
  for (size_t i = 1; i < f.persons.size(); ++i) {
    const Person& p = f.persons[i];
    const Group* g = p.present ? groupOf(f, p) : nullptr;
    if (!g) continue;
    for (int16_t c : g->children) {
      c = personLink(f, c, i);
      if (c == 0) continue;
      std::array<int16_t, 2>& pc = f.persons[static_cast<size_t>(c)].parents;
      int16_t self = static_cast<int16_t>(i);
      if (pc[0] == self || pc[1] == self) continue;
      size_t place = p.sex == 'M' ? 0 : p.sex == 'F' ? 1 : pc[0] == 0 ? 0 : 1;
      if (pc[place] == 0) pc[place] = self;
    }
  }
}

void addOnce(std::vector<int16_t>& list, int16_t n) {
  if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
}

// Children by parent, and partners: the spouses named from either side and
// the other parent of each child.
void linkFamilies(Family& f) {
  f.children.assign(f.persons.size(), {});
  f.partners.assign(f.persons.size(), {});
  for (size_t i = 1; i < f.persons.size(); ++i) {
    const Person& p = f.persons[i];
    if (!p.present) continue;
    int16_t self = static_cast<int16_t>(i);
    for (int16_t s : p.spouses) {
      s = personLink(f, s, i);
      if (s == 0) continue;
      addOnce(f.partners[i], s);
      addOnce(f.partners[static_cast<size_t>(s)], self);
    }
    auto [father, mother] = p.parents;
    for (int16_t parent : p.parents)
      if (parent > 0) f.children[static_cast<size_t>(parent)].push_back(self);
    if (father > 0 && mother > 0 && father != mother) {
      addOnce(f.partners[static_cast<size_t>(father)], mother);
      addOnce(f.partners[static_cast<size_t>(mother)], father);
    }
  }
}

// Marks `from` and everyone reached from it through `next`.
void reach(std::vector<bool>& in, int16_t from,
           const std::vector<std::vector<int16_t>>& next) {
  std::vector<int16_t> todo{from};
  in[static_cast<size_t>(from)] = true;
  while (!todo.empty()) {
    int16_t n = todo.back();
    todo.pop_back();
    for (int16_t m : next[static_cast<size_t>(n)])
      if (!in[static_cast<size_t>(m)]) {
        in[static_cast<size_t>(m)] = true;
        todo.push_back(m);
      }
  }
}

std::vector<bool> branchOf(const Family& f, const PersonChoice& choice) {
  std::vector<bool> in(f.persons.size(), false);
  std::vector<std::vector<int16_t>> parents(f.persons.size());
  for (size_t i = 1; i < f.persons.size(); ++i)
    for (int16_t parent : f.persons[i].parents)
      if (parent > 0) parents[i].push_back(parent);
  for (int n : choice.ancestorsOf) reach(in, static_cast<int16_t>(n), parents);
  std::vector<bool> line(f.persons.size(), false);
  for (int n : choice.descendantsOf) reach(line, static_cast<int16_t>(n), f.children);
  for (size_t i = 1; i < line.size(); ++i) {
    if (!line[i]) continue;
    in[i] = true;
    for (int16_t partner : f.partners[i]) in[static_cast<size_t>(partner)] = true;
  }
  return in;
}

// The addresses and comment records a living person reaches: the address
// they name and those it links on to, every address naming them (with its
// own chain), the comment records of their family group.
void hideRecordsOf(const Family& f, const std::vector<bool>& living, PersonPlan& plan) {
  plan.hiddenAddresses.assign(f.addresses.size(), false);
  plan.hiddenComments.assign(f.groups.size(), false);
  auto hideChain = [&](int16_t a) {
    while (a > 0 && static_cast<size_t>(a) < f.addresses.size() &&
           f.addresses[static_cast<size_t>(a)].present && !plan.hiddenAddresses[static_cast<size_t>(a)]) {
      plan.hiddenAddresses[static_cast<size_t>(a)] = true;
      a = f.addresses[static_cast<size_t>(a)].next;
    }
  };
  for (size_t i = 1; i < f.persons.size(); ++i) {
    if (!living[i]) continue;
    hideChain(f.persons[i].adr);
    if (const Group* g = groupOf(f, f.persons[i]))
      for (int16_t c : g->comments)
        if (c > 0 && static_cast<size_t>(c) < f.groups.size() && f.groups[static_cast<size_t>(c)].type == 'C')
          plan.hiddenComments[static_cast<size_t>(c)] = true;
  }
  for (size_t a = 1; a < f.addresses.size(); ++a) {
    int16_t owner = f.addresses[a].ped;
    if (f.addresses[a].present && owner > 0 && static_cast<size_t>(owner) < living.size() &&
        living[static_cast<size_t>(owner)])
      hideChain(static_cast<int16_t>(a));
  }
}

}  // namespace

int latestYear(std::string_view value) {
  if (value.empty() || value.front() == '(') return kNoYear;
  int latest = kNoYear, last = kNoYear;
  bool open = false;
  size_t at = 0;
  while (at <= value.size()) {
    size_t end = std::min(value.find(' ', at), value.size());
    std::string_view word = value.substr(at, end - at);
    at = end + 1;
    if (word.empty() || word.front() == '(') break;  // the phrase of an INT date
    if (word == "AFT") open = true;
    if (word == "AND" || word == "TO") {
      latest = std::max(latest, last);
      last = kNoYear;
    } else if (std::isdigit(static_cast<unsigned char>(word.front()))) {
      // A year is the last number of a date; a dual year ("1850/51") counts
      // by its first part.
      int year = 0;
      for (size_t k = 0; k < word.size() && std::isdigit(static_cast<unsigned char>(word[k])) && year < 10000; ++k)
        year = year * 10 + (word[k] - '0');
      last = year;
    }
  }
  latest = std::max(latest, last);
  if (latest == kNoYear) return kNoYear;
  return open ? kOpenYear : latest;
}

bool isLiving(const LifeFacts& facts, int year, bool dayFirst) {
  if (facts.deathOrBurial) return false;
  int born = latestYear(gedcomDate(facts.birth, dayFirst));
  if (born == kNoYear) born = latestYear(gedcomDate(facts.christening, dayFirst));
  return born == kNoYear || born >= year - kLivingYears;
}

int yearOfDate(std::string_view d) {
  if (d.size() != 10 || d[2] != '-' || d[5] != '-') return kNoYear;
  int year = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i == 2 || i == 5) continue;
    if (!std::isdigit(static_cast<unsigned char>(d[i]))) return kNoYear;
    if (i >= 6) year = year * 10 + (d[i] - '0');
  }
  int month = (d[0] - '0') * 10 + (d[1] - '0'), day = (d[3] - '0') * 10 + (d[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? year : kNoYear;
}

bool makePersonPlan(const GedcomSource& src, const PersonChoice& choice, PersonPlan& plan,
                    std::string& error) {
  Family f;
  bool christenings = src.religiousStyle == "LDS" || src.religiousStyle == "CHR";
  if (int code = readAll(src, christenings, f)) {
    error = "the record files: " + errorText(code);
    return false;
  }
  for (const auto* list : {&choice.ancestorsOf, &choice.descendantsOf})
    for (int n : *list)
      if (n < 1 || static_cast<size_t>(n) >= f.persons.size() || !f.persons[static_cast<size_t>(n)].present) {
        error = std::string(list == &choice.ancestorsOf ? "--ancestors-of " : "--descendants-of ") +
                std::to_string(n) + ": no person has the record number " + std::to_string(n);
        return false;
      }
  resolveParents(f);
  linkFamilies(f);
  plan.branch = choice.branch();
  std::vector<bool> in = plan.branch ? branchOf(f, choice) : std::vector<bool>(f.persons.size(), true);
  std::vector<bool> living(f.persons.size(), false);
  if (choice.living != LivingPersons::Published)
    for (size_t i = 1; i < f.persons.size(); ++i) {
      Person& p = f.persons[i];
      if (!p.present) continue;
      if (const Group* g = groupOf(f, p)) {
        p.facts.christening = g->christening;
        p.facts.deathOrBurial = p.facts.deathOrBurial || g->burial;
      }
      living[i] = isLiving(p.facts, choice.year, choice.dayFirst);
    }
  plan.persons.assign(f.persons.size(), Planned::LeftOut);
  for (size_t i = 1; i < f.persons.size(); ++i) {
    if (!in[i] || !f.persons[i].present) continue;
    if (!living[i]) {
      plan.persons[i] = Planned::Whole;
    } else if (choice.living == LivingPersons::Private) {
      plan.persons[i] = Planned::Private;
    }
  }
  hideRecordsOf(f, living, plan);
  return true;
}

}  // namespace klg
