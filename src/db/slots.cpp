#include "db/slots.h"

#include <cstring>

#include "app/module.h"
#include "console/text.h"
#include "db/records.h"

namespace klg {
namespace {

// Slots are filled in place: each keeps its storage from record to record.
// The test of whether a slot is used stays small enough to be inlined; only
// used slots pay for the call that fills them.
void setText(std::string& to, const uint8_t* from, size_t len) {
  if (to.size() == len) copyShort(to.data(), reinterpret_cast<const char*>(from), len);
  else to.assign(reinterpret_cast<const char*>(from), len);
}

void setNumber(std::string& to, long value) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* at = decimalDigits(value, end);
  if (value >= 0) *--at = ' ';
  setText(to, reinterpret_cast<const uint8_t*>(at), static_cast<size_t>(end - at));
}

// True when the slot is worked on; it counts as written from then on.
inline bool taking(FieldSlots& s, int slot) {
  s.written.set(static_cast<size_t>(slot));
  return s.used[static_cast<size_t>(slot)];
}

inline void text(FieldSlots& s, int slot, const uint8_t* rec, int pos, int len) {
  if (taking(s, slot)) setText(s.slot[slot], rec + pos - 1, static_cast<size_t>(len));
}

inline void numberValue(FieldSlots& s, int slot, long value) {
  if (taking(s, slot)) setNumber(s.slot[slot], value);
}

inline void number(FieldSlots& s, int slot, const uint8_t* rec, int pos) {
  if (taking(s, slot)) setNumber(s.slot[slot], fieldInt16(rec, pos));
}

// A marker or a run of blanks.
void repeated(FieldSlots& s, int slot, size_t count, char c) {
  if (taking(s, slot)) s.slot[slot].assign(count, c);
}

// The cells that describe the listed record itself: in a PED listing they
// stay those of the PED record when the linked GRP and ADR records fill in.
void ownRecordCells(FieldSlots& s, const uint8_t* rec, int firstLink, int secondLink) {
  number(s, 1, rec, 6);
  repeated(s, 54, 1, '*');
  number(s, 55, rec, firstLink);
  number(s, 56, rec, secondLink);
  repeated(s, 57, 1, '*');
  text(s, 85, rec, 1, 1);
  text(s, 86, rec, 2, 1);
  text(s, 87, rec, 3, 3);
  repeated(s, 88, 10, ' ');
}

// Preparer and comment records keep their texts in the family-group body.
void preparerTexts(FieldSlots& s, const uint8_t* rec) {
  text(s, 27, rec, 8, 30);
  text(s, 28, rec, 38, 30);
  text(s, 29, rec, 68, 30);
  text(s, 30, rec, 98, 18);
  text(s, 31, rec, 116, 30);
  text(s, 32, rec, 146, 30);
  text(s, 33, rec, 176, 30);
  text(s, 34, rec, 206, 18);
}

void commentTexts(FieldSlots& s, const uint8_t* rec) {
  text(s, 27, rec, 8, 55);
  text(s, 28, rec, 63, 40);
  text(s, 29, rec, 103, 30);
  text(s, 31, rec, 133, 55);
  text(s, 32, rec, 188, 30);
  text(s, 33, rec, 218, 40);
}

void clearOne(std::string& s) {
  if (s.size() != 1) s.resize(1);
  s[0] = ' ';
}

// A record's own filler starts here ...
void beginOwnRecord(FieldSlots& s) { s.written.reset(); }

// ... and ends here: what it did not write is cleared, as if all had been
// cleared before.
void endOwnRecord(FieldSlots& s) {
  if (s.usedList.empty()) {
    for (size_t k = 0; k < s.slot.size(); ++k)
      if (!s.written[k]) clearOne(s.slot[k]);
    return;
  }
  for (int k : s.usedList)
    if (!s.written[static_cast<size_t>(k)]) clearOne(s.slot[static_cast<size_t>(k)]);
}

}  // namespace

void clearSlots(FieldSlots& slots) {
  if (slots.usedList.empty()) {
    for (auto& s : slots.slot) clearOne(s);
    return;
  }
  for (int k : slots.usedList) clearOne(slots.slot[static_cast<size_t>(k)]);
}

void useOnlySlots(FieldSlots& slots, const std::vector<int>& which) {
  slots.used.reset();
  slots.usedList.clear();
  for (int k : which) {
    if (k < 1 || k >= static_cast<int>(slots.slot.size()) || slots.used[static_cast<size_t>(k)])
      continue;
    slots.used.set(static_cast<size_t>(k));
    slots.usedList.push_back(k);
  }
}

void useAllSlots(FieldSlots& slots) {
  slots.used.set();
  slots.usedList.clear();
}

namespace {

void pedSlots(FieldSlots& s, const uint8_t* rec) {
  ownRecordCells(s, rec, 177, 179);
  text(s, 2, rec, 8, 1);
  text(s, 3, rec, 9, 12);
  text(s, 4, rec, 21, 10);
  text(s, 5, rec, 31, 14);
  text(s, 6, rec, 45, 10);
  text(s, 7, rec, 55, 10);
  text(s, 8, rec, 65, 10);
  number(s, 9, rec, 173);
  number(s, 10, rec, 175);
  number(s, 11, rec, 201);
  text(s, 21, rec, 75, 18);
  text(s, 22, rec, 93, 10);
  text(s, 23, rec, 103, 14);
  text(s, 24, rec, 117, 18);
  text(s, 25, rec, 135, 10);
  text(s, 26, rec, 145, 14);
  text(s, 39, rec, 181, 10);
  text(s, 40, rec, 191, 10);
  number(s, 41, rec, 203);
  number(s, 42, rec, 205);
  number(s, 58, rec, 207);
  number(s, 59, rec, 209);
  number(s, 60, rec, 211);
  text(s, 61, rec, 159, 14);
  repeated(s, 74, 1, '*');
}

// The slots a group fills in a listing of any file.
void grpSlots(Module& m) {
  FieldSlots& s = m.slots;
  const uint8_t* rec = recordBuffer(m, DbFile::Grp);
  for (int k = 1; k <= 9; ++k) number(s, 11 + k, rec, 232 + 2 * k);
  for (int k = 10; k <= 20; ++k) number(s, 33 + k, rec, 232 + 2 * k);
  text(s, 27, rec, 8, 10);
  text(s, 28, rec, 18, 10);
  text(s, 29, rec, 28, 18);
  text(s, 30, rec, 46, 10);
  text(s, 31, rec, 56, 14);
  text(s, 32, rec, 70, 18);
  text(s, 33, rec, 88, 10);
  text(s, 34, rec, 98, 14);
  text(s, 35, rec, 112, 10);
  text(s, 36, rec, 122, 18);
  text(s, 37, rec, 140, 10);
  text(s, 38, rec, 150, 14);
  for (int k = 0; k < 6; ++k) text(s, 62 + k, rec, 164 + 10 * k, 10);
  number(s, 81, rec, 274);
  for (int k = 0; k < 3; ++k) {
    int16_t link = fieldInt16(rec, 276 + 2 * k);
    numberValue(s, 82 + k, link > m.cfg.grpCount ? 0 : link);
  }
}

// The slots an address fills in a listing of any file.
void adrSlots(FieldSlots& s, const uint8_t* rec) {
  for (int k = 0; k < 6; ++k) text(s, 68 + k, rec, 142 + 14 * k, 14);
  repeated(s, 74, 1, '*');
  for (int k = 0; k < 4; ++k) text(s, 75 + k, rec, 8 + 30 * k, 30);
  text(s, 79, rec, 128, 14);
  text(s, 80, rec, 230, 1);
}

}  // namespace

void fillFromPed(Module& m) {
  FieldSlots& s = m.slots;
  beginOwnRecord(s);
  pedSlots(s, recordBuffer(m, DbFile::Ped));
  endOwnRecord(s);
}

void fillPersonAndLinks(Module& m, bool group, bool address) {
  FieldSlots& s = m.slots;
  beginOwnRecord(s);
  pedSlots(s, recordBuffer(m, DbFile::Ped));
  if (group) grpSlots(m);
  if (address) adrSlots(s, recordBuffer(m, DbFile::Adr));
  endOwnRecord(s);
}

void fillFromGrp(Module& m) {
  FieldSlots& s = m.slots;
  const uint8_t* rec = recordBuffer(m, DbFile::Grp);
  bool own = m.listingType == 4;
  if (own) beginOwnRecord(s);
  grpSlots(m);
  if (!own) return;
  ownRecordCells(s, rec, 230, 232);
  repeated(s, 74, 1, '*');
  if (m.fmt.current == 5) preparerTexts(s, rec);
  if (m.fmt.current == 6) commentTexts(s, rec);
  endOwnRecord(s);
}

void fillFromAdr(Module& m) {
  FieldSlots& s = m.slots;
  const uint8_t* rec = recordBuffer(m, DbFile::Adr);
  bool own = m.listingType == 5;
  if (own) beginOwnRecord(s);
  adrSlots(s, rec);
  if (!own) return;
  ownRecordCells(s, rec, 226, 228);
  endOwnRecord(s);
}

}  // namespace klg
