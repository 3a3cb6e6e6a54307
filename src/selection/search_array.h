// The current selection: up to 2000 PED, GRP and ADR record-number triples.
#pragma once
#include <array>
#include <cstdint>

namespace klg {

struct Module;

inline constexpr int kMaxEntries = 2000;

enum class ArrayKind { None = 0, Ped = 1, Grp = 2, Adr = 3 };

struct ArrayEntry {
  int16_t ped = 0, grp = 0, adr = 0;
};

struct SearchArray {
  std::array<ArrayEntry, kMaxEntries + 1> entry{};  // entry 0 stays all zero
  int16_t count = 0;
  int16_t pedCount = 0, grpCount = 0, adrCount = 0;
  ArrayKind kind = ArrayKind::None;
  bool pedOnly = false;
  int16_t dupCount = 0;
};

void arrayClear(SearchArray& a);
void beginResults(SearchArray& a);
void addMatch(SearchArray& a, int16_t ped, int16_t grp, int16_t adr);
void endSearch(SearchArray& a, ArrayKind file);

// The load offer of MenuReentry and the save offer on the way out.
void offerLoad(Module& m);
void offerSave(Module& m);

}  // namespace klg
