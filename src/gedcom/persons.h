// Which persons the export writes: a branch of the family (the ancestors
// of some persons, the descendants of others with their spouses), and the
// living among them kept private or left out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klg {

struct GedcomSource;

enum class LivingPersons { Published, Private, LeftOut };

struct PersonChoice {
  std::vector<int> ancestorsOf, descendantsOf;  // PED numbers as typed
  LivingPersons living = LivingPersons::Published;
  int year = 0;  // this year (KLG_DATE or the clock), for the living rule
  bool dayFirst = false;
  bool branch() const { return !ancestorsOf.empty() || !descendantsOf.empty(); }
  bool needed() const { return branch() || living != LivingPersons::Published; }
};

enum class Planned : uint8_t { LeftOut, Whole, Private };

struct PersonPlan {
  bool branch = false;
  std::vector<Planned> persons;  // by PED number, 0 unused
  // Records a living person reaches (addresses, comment records): written
  // for nobody, since a spouse or parent who shares them would publish them.
  std::vector<bool> hiddenAddresses, hiddenComments;
};

// Without a plan every person is written whole.
inline Planned plannedAs(const PersonPlan* plan, long n) {
  if (!plan || n < 1 || static_cast<size_t>(n) >= plan->persons.size()) return Planned::Whole;
  return plan->persons[static_cast<size_t>(n)];
}
inline bool hiddenRecord(const PersonPlan* plan, char file, long n) {
  if (!plan || n < 1) return false;
  const std::vector<bool>& hidden = file == 'A' ? plan->hiddenAddresses : plan->hiddenComments;
  return file != 'P' && static_cast<size_t>(n) < hidden.size() && hidden[static_cast<size_t>(n)];
}

// The latest year a GEDCOM date value allows: the year of a date, the end
// of a range; kNoYear for no value or a date phrase, kOpenYear for a date
// with no upper bound ("AFT 1900").
inline constexpr int kNoYear = -1, kOpenYear = 1 << 30;
int latestYear(std::string_view gedcomDateValue);

// What the living rule reads of a person: the texts as the export writes
// them (UTF-8, trimmed).
struct LifeFacts {
  std::string birth, christening;  // dates
  bool deathOrBurial = false;      // a death or burial date or place recorded
};

// Living: no death or burial recorded, and born (christened where no birth
// year is recorded) within the last 110 years, or with no such year at all.
bool isLiving(const LifeFacts& facts, int year, bool dayFirst);

// Reads the persons, their family groups and addresses. false with one line
// in `error` when a number of the choice names no person or a record
// cannot be read.
bool makePersonPlan(const GedcomSource& src, const PersonChoice& choice, PersonPlan& plan,
                    std::string& error);

// The year of a MM-DD-YYYY date (KLG_DATE, the clock), or kNoYear.
int yearOfDate(std::string_view mmddyyyy);

}  // namespace klg
