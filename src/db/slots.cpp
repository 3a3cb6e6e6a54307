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

using Kind = SlotSource::Kind;

// What each filler writes, in its order: a slot written twice in one
// record set keeps the later value.
constexpr SlotSource ownCells(int firstLink, int secondLink, int slot) {
  switch (slot) {
    case 1: return {1, Kind::Number, 6, 0, ' '};
    case 54: return {54, Kind::Repeated, 0, 1, '*'};
    case 55: return {55, Kind::Number, static_cast<int16_t>(firstLink), 0, ' '};
    case 56: return {56, Kind::Number, static_cast<int16_t>(secondLink), 0, ' '};
    case 57: return {57, Kind::Repeated, 0, 1, '*'};
    case 85: return {85, Kind::Text, 1, 1, ' '};
    case 86: return {86, Kind::Text, 2, 1, ' '};
    case 87: return {87, Kind::Text, 3, 3, ' '};
    default: return {88, Kind::Repeated, 0, 10, ' '};
  }
}

// The cells that describe the listed record itself: in a PED listing they
// stay those of the PED record when the linked GRP and ADR records fill in.
#define KLG_OWN_CELLS(a, b)                                                              \
  ownCells(a, b, 1), ownCells(a, b, 54), ownCells(a, b, 55), ownCells(a, b, 56),         \
      ownCells(a, b, 57), ownCells(a, b, 85), ownCells(a, b, 86), ownCells(a, b, 87),    \
      ownCells(a, b, 88)

constexpr SlotSource kPedCells[] = {
    KLG_OWN_CELLS(177, 179),
    {2, Kind::Text, 8, 1, ' '},     {3, Kind::Text, 9, 12, ' '},    {4, Kind::Text, 21, 10, ' '},
    {5, Kind::Text, 31, 14, ' '},   {6, Kind::Text, 45, 10, ' '},   {7, Kind::Text, 55, 10, ' '},
    {8, Kind::Text, 65, 10, ' '},   {9, Kind::Number, 173, 0, ' '}, {10, Kind::Number, 175, 0, ' '},
    {11, Kind::Number, 201, 0, ' '}, {21, Kind::Text, 75, 18, ' '}, {22, Kind::Text, 93, 10, ' '},
    {23, Kind::Text, 103, 14, ' '}, {24, Kind::Text, 117, 18, ' '}, {25, Kind::Text, 135, 10, ' '},
    {26, Kind::Text, 145, 14, ' '}, {39, Kind::Text, 181, 10, ' '}, {40, Kind::Text, 191, 10, ' '},
    {41, Kind::Number, 203, 0, ' '}, {42, Kind::Number, 205, 0, ' '}, {58, Kind::Number, 207, 0, ' '},
    {59, Kind::Number, 209, 0, ' '}, {60, Kind::Number, 211, 0, ' '}, {61, Kind::Text, 159, 14, ' '},
    {74, Kind::Repeated, 0, 1, '*'},
};

// The slots a group fills in a listing of any file: the 20 children, the
// places and dates, the user fields, the preparer and the comment links.
constexpr SlotSource child(int k) {
  return {static_cast<uint8_t>(k <= 9 ? 11 + k : 33 + k), Kind::Number, static_cast<int16_t>(232 + 2 * k), 0,
          ' '};
}
constexpr SlotSource kGrpCells[] = {
    child(1),  child(2),  child(3),  child(4),  child(5),  child(6),  child(7),
    child(8),  child(9),  child(10), child(11), child(12), child(13), child(14),
    child(15), child(16), child(17), child(18), child(19), child(20),
    {27, Kind::Text, 8, 10, ' '},   {28, Kind::Text, 18, 10, ' '},  {29, Kind::Text, 28, 18, ' '},
    {30, Kind::Text, 46, 10, ' '},  {31, Kind::Text, 56, 14, ' '},  {32, Kind::Text, 70, 18, ' '},
    {33, Kind::Text, 88, 10, ' '},  {34, Kind::Text, 98, 14, ' '},  {35, Kind::Text, 112, 10, ' '},
    {36, Kind::Text, 122, 18, ' '}, {37, Kind::Text, 140, 10, ' '}, {38, Kind::Text, 150, 14, ' '},
    {62, Kind::Text, 164, 10, ' '}, {63, Kind::Text, 174, 10, ' '}, {64, Kind::Text, 184, 10, ' '},
    {65, Kind::Text, 194, 10, ' '}, {66, Kind::Text, 204, 10, ' '}, {67, Kind::Text, 214, 10, ' '},
    {81, Kind::Number, 274, 0, ' '}, {82, Kind::CommentLink, 276, 0, ' '},
    {83, Kind::CommentLink, 278, 0, ' '}, {84, Kind::CommentLink, 280, 0, ' '},
};
constexpr SlotSource kGrpOwnCells[] = {KLG_OWN_CELLS(230, 232), {74, Kind::Repeated, 0, 1, '*'}};

// Preparer and comment records keep their texts in the family-group body.
constexpr SlotSource kPreparerCells[] = {
    {27, Kind::Text, 8, 30, ' '},  {28, Kind::Text, 38, 30, ' '},  {29, Kind::Text, 68, 30, ' '},
    {30, Kind::Text, 98, 18, ' '}, {31, Kind::Text, 116, 30, ' '}, {32, Kind::Text, 146, 30, ' '},
    {33, Kind::Text, 176, 30, ' '}, {34, Kind::Text, 206, 18, ' '},
};
constexpr SlotSource kCommentCells[] = {
    {27, Kind::Text, 8, 55, ' '},  {28, Kind::Text, 63, 40, ' '},  {29, Kind::Text, 103, 30, ' '},
    {31, Kind::Text, 133, 55, ' '}, {32, Kind::Text, 188, 30, ' '}, {33, Kind::Text, 218, 40, ' '},
};

// The slots an address fills in a listing of any file.
constexpr SlotSource kAdrCells[] = {
    {68, Kind::Text, 142, 14, ' '}, {69, Kind::Text, 156, 14, ' '}, {70, Kind::Text, 170, 14, ' '},
    {71, Kind::Text, 184, 14, ' '}, {72, Kind::Text, 198, 14, ' '}, {73, Kind::Text, 212, 14, ' '},
    {74, Kind::Repeated, 0, 1, '*'}, {75, Kind::Text, 8, 30, ' '},   {76, Kind::Text, 38, 30, ' '},
    {77, Kind::Text, 68, 30, ' '},  {78, Kind::Text, 98, 30, ' '},  {79, Kind::Text, 128, 14, ' '},
    {80, Kind::Text, 230, 1, ' '},
};
constexpr SlotSource kAdrOwnCells[] = {KLG_OWN_CELLS(226, 228)};
#undef KLG_OWN_CELLS

template <size_t N>
void fill(FieldSlots& s, const SlotSource (&cells)[N], const uint8_t* rec, int16_t grpCount) {
  for (const SlotSource& c : cells) {
    switch (c.kind) {
      case Kind::Text: text(s, c.slot, rec, c.pos, c.len); break;
      case Kind::Number: number(s, c.slot, rec, c.pos); break;
      case Kind::CommentLink: {
        int16_t link = fieldInt16(rec, c.pos);
        numberValue(s, c.slot, link > grpCount ? 0 : link);
        break;
      }
      case Kind::Repeated: repeated(s, c.slot, c.len, c.fixed); break;
      case Kind::Blank: break;
    }
  }
}

// The last of the cells that writes the slot, if any does.
template <size_t N>
void lastWriter(const SlotSource (&cells)[N], int slot, DbFile file, ListedSlot::Source& to) {
  for (const SlotSource& c : cells)
    if (c.slot == slot) to = {c, file};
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

void fillFromPed(Module& m) {
  FieldSlots& s = m.slots;
  beginOwnRecord(s);
  fill(s, kPedCells, recordBuffer(m, DbFile::Ped), m.cfg.grpCount);
  endOwnRecord(s);
}

void fillPersonAndLinks(Module& m, bool group, bool address) {
  FieldSlots& s = m.slots;
  beginOwnRecord(s);
  fill(s, kPedCells, recordBuffer(m, DbFile::Ped), m.cfg.grpCount);
  if (group) fill(s, kGrpCells, recordBuffer(m, DbFile::Grp), m.cfg.grpCount);
  if (address) fill(s, kAdrCells, recordBuffer(m, DbFile::Adr), m.cfg.grpCount);
  endOwnRecord(s);
}

void fillFromGrp(Module& m) {
  FieldSlots& s = m.slots;
  const uint8_t* rec = recordBuffer(m, DbFile::Grp);
  bool own = m.listingType == 4;
  if (own) beginOwnRecord(s);
  fill(s, kGrpCells, rec, m.cfg.grpCount);
  if (!own) return;
  fill(s, kGrpOwnCells, rec, m.cfg.grpCount);
  if (m.fmt.current == 5) fill(s, kPreparerCells, rec, m.cfg.grpCount);
  if (m.fmt.current == 6) fill(s, kCommentCells, rec, m.cfg.grpCount);
  endOwnRecord(s);
}

void fillFromAdr(Module& m) {
  FieldSlots& s = m.slots;
  const uint8_t* rec = recordBuffer(m, DbFile::Adr);
  bool own = m.listingType == 5;
  if (own) beginOwnRecord(s);
  fill(s, kAdrCells, rec, m.cfg.grpCount);
  if (!own) return;
  fill(s, kAdrOwnCells, rec, m.cfg.grpCount);
  endOwnRecord(s);
}

ListedSlot listedSlot(const Module& m, int slot) {
  ListedSlot l;
  switch (m.listingType) {
    case 3:
      lastWriter(kPedCells, slot, DbFile::Ped, l.own);
      l.linked = l.own;
      lastWriter(kGrpCells, slot, DbFile::Grp, l.linked);
      lastWriter(kAdrCells, slot, DbFile::Adr, l.linked);
      break;
    case 4:
      lastWriter(kGrpCells, slot, DbFile::Grp, l.own);
      lastWriter(kGrpOwnCells, slot, DbFile::Grp, l.own);
      if (m.fmt.current == 5) lastWriter(kPreparerCells, slot, DbFile::Grp, l.own);
      if (m.fmt.current == 6) lastWriter(kCommentCells, slot, DbFile::Grp, l.own);
      l.linked = l.own;
      break;
    default:
      lastWriter(kAdrCells, slot, DbFile::Adr, l.own);
      lastWriter(kAdrOwnCells, slot, DbFile::Adr, l.own);
      l.linked = l.own;
      break;
  }
  return l;
}

}  // namespace klg
