// The current selection: up to 2000 PED, GRP and ADR record-number triples.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace klg {

struct Module;

inline constexpr int kMaxEntries = 2000;
// Index lines of the .SUR file: 80 characters, CR and LF.
inline constexpr int kSurRecordLength = 82;
// One saved PED number per record of the .ARR file.
inline constexpr int kArrRecordLength = 2;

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
// The caller keeps count below kMaxEntries.
void addMatch(SearchArray& a, int16_t ped, int16_t grp, int16_t adr);
void endSearch(SearchArray& a, ArrayKind file);

// The usable count of the array for work of the given kind (0 for None).
int16_t usableCount(const SearchArray& a, ArrayKind kind);
// The record number of entry i in the column of the given kind.
int16_t entryNumber(const SearchArray& a, int i, ArrayKind column);

// The PED number an index line of the .SUR file names (characters 51-55);
// false when the text there is no 16-bit number.
bool surLineNumber(const std::string& record, int16_t& number);

// Reads the next saved number of an open .ARR file into entry count + 1;
// `more` false when the file ends there (its end, a value below 1, or a
// full array). 0 or the read's error code, the array then unchanged.
struct RecordFile;
int arrLoadNext(RecordFile& file, SearchArray& a, bool& more);

// The load offer of MenuReentry and the save offer on the way out.
void offerLoad(Module& m);
void offerSave(Module& m);

}  // namespace klg
