// The 90 printable field slots filled from one record set.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "db/records.h"

namespace klg {

struct Module;

struct FieldSlots {
  std::array<std::string, 91> slot;  // slots 1..90
  // The slots that clearing and the fillers work on; a listing leaves out
  // those its format does not print, the others then keep what they held.
  std::bitset<91> used = std::bitset<91>().set();
  std::vector<int> usedList;  // the same slots in order; empty: all of them
  // The slots the filler of a record's own file has written so far: the
  // others are cleared at its end, so that a slot that keeps its length
  // from record to record takes the new text in place.
  std::bitset<91> written;
};
// Clearing and the fillers work on these slots only.
void useOnlySlots(FieldSlots& slots, const std::vector<int>& which);

void clearSlots(FieldSlots& slots);
// Every slot is worked on again.
void useAllSlots(FieldSlots& slots);
// Each filler works on its file's record buffer.
void fillFromPed(Module& m);
void fillFromGrp(Module& m);
void fillFromAdr(Module& m);
// A person listed with the group and the address it links to, already read
// into their buffers: as the three fillers one after another.
void fillPersonAndLinks(Module& m, bool group, bool address);

// What one filler writes into one slot: the text of a field, a number
// field (a comment link above the GRP count as 0), or a run of one
// character (`len` of `fixed`).
struct SlotSource {
  enum class Kind : uint8_t { Blank, Text, Number, CommentLink, Repeated };
  uint8_t slot = 0;
  Kind kind = Kind::Blank;
  int16_t pos = 0;  // 1-based position of the field
  uint8_t len = 0;
  char fixed = ' ';
};
// Where a slot's value comes from in a listing of the current type and
// format, so that a listing can print it straight from the records: `own`
// from the listed record, `linked` when a PED listing's person has the
// record it comes from (a group or an address) read in too. A source of
// kind Blank is a slot left cleared, a single blank.
struct ListedSlot {
  struct Source {
    SlotSource cell;
    DbFile file = DbFile::Ped;
  };
  Source own, linked;
};
ListedSlot listedSlot(const Module& m, int slot);

}  // namespace klg
