// The 90 printable field slots filled from one record set.
#pragma once
#include <array>
#include <bitset>
#include <string>
#include <vector>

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

}  // namespace klg
