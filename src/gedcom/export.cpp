#include "gedcom/export.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <span>

#include "db/records.h"
#include "gedcom/address.h"
#include "gedcom/dates.h"
#include "gedcom/persons.h"
#include "gedcom/temples.h"
#include "platform/files/files.h"

namespace klg {
namespace {

// What the first pass keeps of a person: the links after checking, 0 where
// a link was left out.
struct Person {
  bool present = false;  // a non-empty record
  bool inactive = false;
  bool exported = false;
  char sex = 'U';
  int16_t father = 0, mother = 0, grp = 0, adr = 0;
  std::array<int16_t, 3> spouse{};
};

struct Group {
  // The group's children are `childCount` entries of `Export::children`
  // from `childAt`.
  uint32_t childAt = 0;
  int16_t preparer = 0, pedigree = 0;
  std::array<int16_t, 3> comments{};
  char type = 0;  // 0 empty, 'G', 'P', 'C' or another letter
  bool inactive = false;
  bool sealedToParents = false;  // a date or temple of the sealing to parents
  uint8_t childCount = 0;
};

// A child slot of a family group that names a person; the empty slots,
// most of the twenty, are not kept.
struct GroupChild {
  int16_t ped = 0;
  uint8_t slot = 0;  // from 0
};

struct Address {
  bool present = false;
  bool inactive = false;
  int16_t ped = 0, next = 0;
  int16_t namedPed = 0;  // the person as stored, before the links are checked
};

// Lists of many owners (persons, families) in one pool, each list in the
// order its items came: a few allocations for all, not one an owner. An
// owner keeps only its last item, whose `next` is the complement of the
// first's index (negative, as the end of a list is): one table by owner,
// not two.
struct Lists {
  std::vector<int> tail;  // by owner, -1 while the list is empty
  std::vector<int> value, next;
};

// `items` and `mostOwners` are what the lists may come to: room made at once
// is touched only as it is used, while growing a large list step by step
// touches every size it passes through.
void listsReset(Lists& l, size_t owners, size_t items, size_t mostOwners) {
  l.tail.reserve(mostOwners);
  l.tail.assign(owners, -1);
  l.value.clear();
  l.next.clear();
  l.value.reserve(items);
  l.next.reserve(items);
}

[[gnu::always_inline]] inline void listAdd(Lists& l, size_t owner, int v) {
  int at = static_cast<int>(l.value.size());
  l.value.push_back(v);
  int& tail = l.tail[owner];
  if (tail < 0) {
    l.next.push_back(~at);
  } else {
    int first = l.next[static_cast<size_t>(tail)];
    l.next[static_cast<size_t>(tail)] = at;
    l.next.push_back(first);
  }
  tail = at;
}

// Walks owner's list: `at` from listFirst, then listNext until it is -1.
int listFirst(const Lists& l, size_t owner) {
  int tail = l.tail[owner];
  return tail < 0 ? -1 : ~l.next[static_cast<size_t>(tail)];
}
int listNext(const Lists& l, int at) { return std::max(l.next[static_cast<size_t>(at)], -1); }
int listValue(const Lists& l, int at) { return l.value[static_cast<size_t>(at)]; }

// A town, county and state field one after the other, as every place is
// stored.
constexpr int kPlaceLength = 18 + 10 + 14;

// One source of a marriage, a spouse slot of a person (see firstMarriage),
// with the fields the marriage is written from, kept when the person is
// written so that the families need not read the records again.
struct MarriageFrom {
  bool fromGroup = false;  // the first slot of a person with a family group
  // The date, then the place and the sealing's date and temple, one after
  // the other as in a record, at the places below.
  std::array<uint8_t, 10 + kPlaceLength + 20> fields{};
};
constexpr int kMarriagePlace = 10, kMarriageSealing = 10 + kPlaceLength;

// Where the texts of one marriage are converted when they do not go on as
// they are.
struct MarriageRoom {
  std::string date, sealingDate, temple;
  GedcomPlaceRoom place;
};

struct Family {
  int16_t husband = 0, wife = 0;
};

// An address's residence as made for the first of its persons, kept for
// the others: both in one small entry by address, the table touched whole.
struct KeptResidence {
  std::unique_ptr<char[]> text;  // null until made, and again once given to all
  uint32_t size = 0;
  int left = 0;  // persons still to get it
};

// A temple text of up to 16 bytes as words that, with its length, tell it
// from every other such text (a longer one has no words).
struct TempleKey {
  uint64_t head = 0, tail = 0;
  size_t size = 0;
};

// Texts of the marriage sources of the family being written.
struct Marriage {
  std::string_view date, where;
};

// The sources: the comment records written as sources, each with its
// title, so that the sources need not read them again, found by their
// title's hash in `places` (a power of two of them, each -1 or a source).
struct SourceTable {
  // The titles one after the other in `text`, each where `titleAt` says
  // and as long as `titleLength` says.
  std::string text;
  std::vector<uint32_t> titleAt, titleLength;
  std::vector<int16_t> comments;
  std::vector<size_t> hashes;
  std::vector<int> places;
};

// The places for `size` sources (a power of two), at most half of them taken.
void sourcesPlaced(SourceTable& t, size_t size) {
  t.places.assign(size, -1);
  size_t mask = size - 1;
  for (size_t k = 0; k < t.hashes.size(); ++k) {
    size_t at = t.hashes[k] & mask;
    while (t.places[at] >= 0) at = (at + 1) & mask;
    t.places[at] = static_cast<int>(k);
  }
}

// Room for `most` sources, made at once.
void sourcesReserve(SourceTable& t, size_t most) {
  size_t size = 16;
  while (size < 2 * most) size *= 2;
  sourcesPlaced(t, size);
  // The longest title: two fields of 55 characters and a blank, each
  // character at most three bytes of UTF-8.
  t.text.reserve(most * (3 * 110 + 1));
  t.titleAt.reserve(most);
  t.titleLength.reserve(most);
  t.comments.reserve(most);
  t.hashes.reserve(most);
}

// The title of source k.
std::string_view sourceTitle(const SourceTable& t, size_t k) {
  return std::string_view(t.text).substr(t.titleAt[k], t.titleLength[k]);
}

// The source of `title`, made for `comment` when the text is new.
int16_t sourceOf(SourceTable& t, int16_t comment, std::string_view title) {
  if (2 * (t.hashes.size() + 1) > t.places.size()) sourcesPlaced(t, std::max<size_t>(16, 2 * t.places.size()));
  size_t hash = textHash(title);
  size_t mask = t.places.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    int& place = t.places[at];
    if (place < 0) {
      place = static_cast<int>(t.hashes.size());
      t.titleAt.push_back(static_cast<uint32_t>(t.text.size()));
      t.titleLength.push_back(static_cast<uint32_t>(title.size()));
      t.text += title;
      t.comments.push_back(comment);
      t.hashes.push_back(hash);
      return comment;
    }
    size_t k = static_cast<size_t>(place);
    if (t.hashes[k] == hash && sourceTitle(t, k) == title) return t.comments[k];
  }
}

// Where a file read on record after record stands: the records after the
// last one looked at that its scan block holds whole, at `at` on.
struct ScanCursor {
  long next = 0;
  long left = 0;
  const uint8_t* at = nullptr;
};

struct Export {
  Export(const GedcomSource& s, const GedcomOptions& o, GedcomOut& w, GedcomWarnings& ws)
      : src(s), opt(o), out(w), warn(ws) {}
  const GedcomSource& src;
  const GedcomOptions& opt;
  GedcomOut& out;
  GedcomWarnings& warn;
  int error = 0;
  bool lds = false;
  // The user labels as written, each its layout caption where it is empty.
  std::array<std::string, 13> labels;
  std::vector<Person> persons;  // by PED number, 0 unused
  // By PED number, what the checks of the links and the making of the
  // families look up of the person a link names: a byte each, so that the
  // table stays in the nearest cache while the links jump about it.
  std::vector<uint8_t> personFacts;
  std::vector<Group> groups;
  std::vector<GroupChild> groupChildren;  // of all groups, in group order
  std::vector<Address> addresses;
  std::vector<Family> families;
  Lists famc, fams;      // family indexes by PED number
  Lists addressesOf;     // ADR numbers by PED number
  Lists children;        // PED numbers by family
  Lists marriagesOf;     // indexes of `marriageFroms` by family
  std::vector<MarriageFrom> marriageFroms;
  // By PED number, the index in `marriageFroms` of the person's first
  // marriage; the others follow it, one for each spouse slot that names a
  // spouse, in the order of the slots. Made in person order, as the persons
  // are written.
  std::vector<int> firstMarriage;
  std::vector<int> preparedCount;               // by GRP number
  // One source for one text: the first comment record that gives it.
  SourceTable sourceTable;
  // The preparer records as the first pass read them: the submitters are
  // written before the persons, from records spread over the whole file.
  // Kept one by one, as a growing block would for a while hold twice them;
  // their numbers in the order read, which is ascending.
  std::deque<std::array<uint8_t, kGrpLength>> preparerRecords;
  std::vector<int16_t> preparerNumbers;
  std::vector<int16_t> cited;                   // by the person being written
  // The record last read of each file, and the buffers of one person.
  std::array<uint8_t, kPedLength> ped{};
  std::array<uint8_t, kGrpLength> grp{};
  std::array<uint8_t, kGrpLength> other{};
  std::array<uint8_t, kAdrLength> adr{};
  // Both passes read the person file from its start to its end, and the
  // address file nearly so (the persons' addresses come mostly in order).
  ScanCursor pedScan, adrScan;
  // The first pass reads the group file in order too; the writing jumps
  // about it and reads it through the reader's blocks.
  ScanCursor grpScan;
  // The person's and its group's records being written, where readView
  // found them.
  const uint8_t* pedRecord = nullptr;
  const uint8_t* grpRecord = nullptr;
  // A residence's line too long for one GEDCOM line, put together to be
  // cut into CONC lines; kept so that its storage is reused.
  std::string scratch;
  // Where the fields and places of the record being written are converted
  // when they do not go on as they are (see field and placeAt).
  std::array<std::string, 10> spare;
  std::array<GedcomPlaceRoom, 3> places;
  GedcomPlaceCache placeCache;
  // The same for the two parts of a comment record's text.
  std::array<std::string, 2> joinRoom;
  // The bytes of the person's, its group's and the address's records.
  GedcomRecordBits pedBits, grpBits, adrBits;
  std::string templeSpare;
  std::string dateRoom;  // a date the date parser wrote
  std::vector<Marriage> marriages, sealings;
  std::vector<MarriageRoom> marriageRooms;
  // The parts of the address being written.
  AddressParts addressParts;
  // Where the address's user fields are converted when they do not go on
  // as they are: the note is written after the other lines.
  std::array<std::string, 6> userRoom;
  // By ADR number: the persons still to get the address, and its residence
  // while more than one of them is left.
  std::vector<KeptResidence> residences;
  GedcomOut residenceOut;
  // Temple texts are few and come again and again: their codes as found.
  std::vector<std::pair<std::string, std::string>> temples;
  std::vector<TempleKey> templeKeys;  // of each of them, for one that is short
};

std::span<GroupChild> groupChildrenOf(Export& e, const Group& g) {
  return {e.groupChildren.data() + g.childAt, g.childCount};
}

void readInto(Export& e, const GedcomRecords& r, int length, long n, uint8_t* into) {
  int code = readGedcomRecord(r, length, n, into);
  if (code != 0 && e.error == 0) e.error = code;
}

// Record n as readInto gives it, looked at where it lies when the reader's
// block (or the bytes in memory) holds it whole, else read into `buffer`;
// valid until the next read of the same file.
const uint8_t* readView(Export& e, const GedcomRecords& r, int length, long n, uint8_t* buffer) {
  if (n < 1 || !r.file) {
    size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(length);
    if (n >= 1 && !r.file && at + static_cast<size_t>(length) <= r.bytes.size())
      return reinterpret_cast<const uint8_t*>(r.bytes.data()) + at;
    readInto(e, r, length, n, buffer);
    return buffer;
  }
  const uint8_t* view = buffer;
  int code = recordView(*r.file, n, buffer, view);
  if (code != 0 && e.error == 0) e.error = code;
  return view;
}

constexpr uint8_t kPresentFact = 1, kExportedFact = 2, kMaleFact = 4, kFemaleFact = 8;

uint8_t factsOf(const Person& p) {
  return static_cast<uint8_t>((p.present ? kPresentFact : 0) | (p.exported ? kExportedFact : 0) |
                              (p.sex == 'M' ? kMaleFact : p.sex == 'F' ? kFemaleFact : 0));
}

// scanView's record when the scan block does not hold it: the block read
// again from record n.
[[gnu::noinline]] const uint8_t* scanViewAnew(Export& e, const GedcomRecords& r, int length, long n,
                                              uint8_t* buffer, ScanCursor& c) {
  if (n < 1 || !r.file) return readView(e, r, length, n, buffer);
  const uint8_t* view = buffer;
  long run = 0;
  int code = recordScanView(*r.file, n, buffer, view, run);
  if (code != 0 && e.error == 0) e.error = code;
  c = {n + 1, run, view + length};
  return view;
}

// Record n as readView gives it, for reading on through the file: from the
// file's scan block, in reads twice as long, the records that block holds
// taken one after the other without asking the file again (in place, most
// records being the next one). Valid until the next scan view of the file.
[[gnu::always_inline]] inline const uint8_t* scanView(Export& e, const GedcomRecords& r, int length, long n,
                                                      uint8_t* buffer, ScanCursor& c) {
  if (c.left > 0 && n == c.next) {
    const uint8_t* view = c.at;
    c.at += length;
    ++c.next;
    --c.left;
    return view;
  }
  return scanViewAnew(e, r, length, n, buffer, c);
}

bool inactiveFlag(const uint8_t* rec) { return rec[1] == 'D' || rec[1] == 'I'; }

void warning(Export& e, const std::string& text) {
  ++e.warn.count;
  if (e.opt.quiet) return;
  if (e.warn.file) {
    std::fprintf(e.warn.file, "klggedcom: warning: %s\n", text.c_str());
  } else {
    e.warn.text += "klggedcom: warning: " + text + "\n";
  }
}

std::string recordName(char file, long n) {
  const char* name = file == 'P' ? "PED " : file == 'G' ? "GRP " : "ADR ";
  return name + std::to_string(n);
}

int16_t countOf(const Export& e, char file) {
  return file == 'P' ? e.src.ped.count : file == 'G' ? e.src.grp.count : e.src.adr.count;
}

[[gnu::always_inline]] inline bool excluded(const Export& e, char file, int16_t n) {
  if (file == 'P') return !(e.personFacts[static_cast<size_t>(n)] & kExportedFact);
  if (hiddenRecord(e.opt.plan, file, n)) return true;
  if (!e.opt.skipInactive) return false;
  if (file == 'G') return e.groups[static_cast<size_t>(n)].inactive;
  return e.addresses[static_cast<size_t>(n)].inactive;
}

[[gnu::always_inline]] inline bool presentRecord(const Export& e, char file, int16_t n) {
  if (file == 'P') return e.personFacts[static_cast<size_t>(n)] & kPresentFact;
  if (file == 'G') return e.groups[static_cast<size_t>(n)].type != 0;
  return e.addresses[static_cast<size_t>(n)].present;
}

// A link as the export may follow it: 0 when there is none, when it is
// damaged (with one warning naming both records) or when its record is
// left out by the options. `kind` is the GRP record type wanted, or 0.
[[gnu::always_inline]] inline bool soundLink(const Export& e, char fromFile, long from, char toFile,
                                             int16_t to, char kind) {
  return to > 0 && to <= countOf(e, toFile) && presentRecord(e, toFile, to) &&
         (kind == 0 || e.groups[static_cast<size_t>(to)].type == kind) && !(toFile == fromFile && to == from);
}

int16_t nonZeroLink(Export& e, char fromFile, long from, const char* what, char toFile,
                    int16_t to, char kind) {
  if (soundLink(e, fromFile, from, toFile, to, kind)) return excluded(e, toFile, to) ? 0 : to;
  std::string fault;
  if (to < 0) {
    fault = "is below 1";
  } else if (to > countOf(e, toFile)) {
    fault = "is past the record count " + std::to_string(countOf(e, toFile));
  } else if (!presentRecord(e, toFile, to)) {
    fault = "is an empty record";
  } else if (kind != 0 && e.groups[static_cast<size_t>(to)].type != kind) {
    const char* wanted = kind == 'G' ? "family group" : kind == 'P' ? "preparer" : "comment";
    fault = "is not a " + std::string(wanted) + " record";
  } else if (toFile == fromFile && to == from) {
    fault = "is the record itself";
  } else {
    return excluded(e, toFile, to) ? 0 : to;
  }
  warning(e, recordName(fromFile, from) + ": " + what + " " + recordName(toFile, to) + " " + fault +
                 "; left out");
  return 0;
}

// Most links are 0 (no link) or sound: they are passed here, and only a
// damaged one goes on to be named.
[[gnu::always_inline]] inline int16_t checkedLink(Export& e, char fromFile, long from, const char* what,
                                                  char toFile, int16_t to, char kind = 0) {
  if (to == 0) return 0;
  if (soundLink(e, fromFile, from, toFile, to, kind)) return excluded(e, toFile, to) ? 0 : to;
  return nonZeroLink(e, fromFile, from, what, toFile, to, kind);
}

// Only some persons are asked for: records that none of them names are
// left out without a word.
bool partial(const Export& e) { return e.opt.selection || (e.opt.plan && e.opt.plan->branch); }

bool privatePerson(const Export& e, long n) { return plannedAs(e.opt.plan, n) == Planned::Private; }

// ---- first pass: what each record is and where its links go ----

void keepPreparer(Export& e, int16_t n, const uint8_t* r) {
  e.preparerNumbers.push_back(n);
  std::memcpy(e.preparerRecords.emplace_back().data(), r, kGrpLength);
}

void scanRecords(Export& e) {
  const GedcomSource& s = e.src;
  int16_t np = std::max<int16_t>(s.ped.count, 0), ng = std::max<int16_t>(s.grp.count, 0),
          na = std::max<int16_t>(s.adr.count, 0);
  e.persons.assign(static_cast<size_t>(np) + 1, Person{});
  e.groups.assign(static_cast<size_t>(ng) + 1, Group{});
  e.addresses.assign(static_cast<size_t>(na) + 1, Address{});
  // Room for every slot at once, touched only as far as it is used.
  e.groupChildren.reserve(20 * static_cast<size_t>(ng));
  std::vector<bool> chosen(static_cast<size_t>(np) + 1, !e.opt.selection);
  for (int16_t n : s.selected)
    if (n >= 1 && n <= np) chosen[static_cast<size_t>(n)] = true;
  for (int16_t n = 1; n <= np && n > 0; ++n) {
    const uint8_t* r = scanView(e, s.ped, kPedLength, n, e.ped.data(), e.pedScan);
    Person& p = e.persons[static_cast<size_t>(n)];
    p.present = !recordIsEmpty(r);
    if (!p.present) continue;
    p.inactive = inactiveFlag(r);
    p.exported = chosen[static_cast<size_t>(n)] && !(e.opt.skipInactive && p.inactive) &&
                 plannedAs(e.opt.plan, n) != Planned::LeftOut;
    char sex = static_cast<char>(r[7]);
    p.sex = sex == 'M' || sex == 'm' ? 'M' : sex == 'F' || sex == 'f' ? 'F' : 'U';
    p.father = fieldInt16(r, 173);
    p.mother = fieldInt16(r, 175);
    p.grp = fieldInt16(r, 177);
    p.adr = fieldInt16(r, 179);
    p.spouse = {fieldInt16(r, 201), fieldInt16(r, 203), fieldInt16(r, 205)};
  }
  e.personFacts.resize(e.persons.size());
  std::transform(e.persons.begin(), e.persons.end(), e.personFacts.begin(), factsOf);
  for (int16_t n = 1; n <= ng && n > 0; ++n) {
    const uint8_t* r = scanView(e, s.grp, kGrpLength, n, e.grp.data(), e.grpScan);
    Group& g = e.groups[static_cast<size_t>(n)];
    g.type = static_cast<char>(r[0]);
    if (g.type == 0) continue;
    g.inactive = inactiveFlag(r);
    if (g.type == 'P') keepPreparer(e, n, r);
    if (g.type != 'G') continue;
    g.sealedToParents = e.lds && !gedcomBlank(r + 163, 20);
    g.preparer = fieldInt16(r, 274);
    g.pedigree = fieldInt16(r, 230);
    g.comments = {fieldInt16(r, 276), fieldInt16(r, 278), fieldInt16(r, 280)};
    g.childAt = static_cast<uint32_t>(e.groupChildren.size());
    // Most of the twenty slots are empty: four of them at a time.
    for (int four = 0; four < 5; ++four) {
      uint64_t slots;
      std::memcpy(&slots, r + 233 + 8 * four, 8);
      if (slots == 0) continue;
      for (int k = 4 * four; k < 4 * four + 4; ++k) {
        int16_t child = fieldInt16(r, 234 + 2 * k);
        if (child != 0) e.groupChildren.push_back({child, static_cast<uint8_t>(k)});
      }
    }
    g.childCount = static_cast<uint8_t>(e.groupChildren.size() - g.childAt);
  }
  for (int16_t n = 1; n <= na && n > 0; ++n) {
    const uint8_t* r = scanView(e, s.adr, kAdrLength, n, e.adr.data(), e.adrScan);
    Address& a = e.addresses[static_cast<size_t>(n)];
    a.present = !recordIsEmpty(r);
    if (!a.present) continue;
    a.inactive = inactiveFlag(r);
    a.ped = a.namedPed = fieldInt16(r, 226);
    a.next = fieldInt16(r, 228);
  }
}

// A family group that no person names belongs to the person its own
// "PEDIGREE RECORD NO." names, when that person names no group; any other
// such group is left out with a warning. The persons' links are checked.
void adoptUnnamedGroups(Export& e, std::vector<bool>& used) {
  std::vector<bool> named(e.groups.size(), false);
  for (const Person& p : e.persons)
    if (p.present && p.grp > 0 && static_cast<size_t>(p.grp) < named.size()) named[static_cast<size_t>(p.grp)] = true;
  for (size_t g = 1; g < e.groups.size(); ++g) {
    const Group& grp = e.groups[g];
    if (grp.type != 'G' || named[g] || excluded(e, 'G', static_cast<int16_t>(g))) continue;
    int16_t owner = grp.pedigree;
    if (owner > 0 && owner < static_cast<int16_t>(e.persons.size())) {
      Person& p = e.persons[static_cast<size_t>(owner)];
      if (p.exported && p.grp == 0) {
        p.grp = static_cast<int16_t>(g);
        used[g] = true;
        continue;
      }
    }
    if (!partial(e)) warning(e, "GRP " + std::to_string(g) + ": family group named by no person; left out");
  }
}

// Comment records that no family group names, and addresses that neither a
// person nor another address reaches, have no place: each is named once.
void warnUnplaced(Export& e, const std::vector<bool>& reached) {
  if (partial(e)) return;
  std::vector<bool> named(e.groups.size(), false);
  for (const Group& g : e.groups)
    if (g.type == 'G')
      for (int16_t c : g.comments)
        if (c > 0 && static_cast<size_t>(c) < named.size()) named[static_cast<size_t>(c)] = true;
  for (size_t c = 1; c < e.groups.size(); ++c)
    if (e.groups[c].type == 'C' && !named[c] && !excluded(e, 'G', static_cast<int16_t>(c)))
      warning(e, "GRP " + std::to_string(c) + ": comment record named by no family group; left out");
  // An address of a person the options leave out goes with that person.
  std::vector<bool> ofLeftOut(e.addresses.size(), false);
  auto leftOut = [&](int16_t n) {
    return n > 0 && static_cast<size_t>(n) < e.persons.size() &&
           (e.personFacts[static_cast<size_t>(n)] & (kPresentFact | kExportedFact)) == kPresentFact;
  };
  for (size_t i = 1; i < e.persons.size(); ++i) {
    int16_t a = e.persons[i].adr;
    if (leftOut(static_cast<int16_t>(i)) && a > 0 && static_cast<size_t>(a) < ofLeftOut.size())
      ofLeftOut[static_cast<size_t>(a)] = true;
  }
  for (size_t a = 1; a < e.addresses.size(); ++a)
    if (e.addresses[a].present && !reached[a] && !ofLeftOut[a] && !leftOut(e.addresses[a].namedPed) &&
        !excluded(e, 'A', static_cast<int16_t>(a)))
      warning(e, "ADR " + std::to_string(a) + ": address of no person; left out");
}

// Every link checked once, so that each damaged one is named once.
void checkLinks(Export& e) {
  for (size_t i = 1; i < e.persons.size(); ++i) {
    Person& p = e.persons[i];
    if (!p.exported) continue;
    long n = static_cast<long>(i);
    p.father = checkedLink(e, 'P', n, "father", 'P', p.father);
    p.mother = checkedLink(e, 'P', n, "mother", 'P', p.mother);
    p.grp = checkedLink(e, 'P', n, "family group", 'G', p.grp, 'G');
    p.adr = checkedLink(e, 'P', n, "address", 'A', p.adr);
    static const char* kSpouse[] = {"spouse 1", "spouse 2", "spouse 3"};
    for (size_t k = 0; k < 3; ++k) p.spouse[k] = checkedLink(e, 'P', n, kSpouse[k], 'P', p.spouse[k]);
  }
  // Only the groups that an exported person names are followed.
  std::vector<bool> used(e.groups.size(), false);
  for (const Person& p : e.persons)
    if (p.exported && p.grp > 0) used[static_cast<size_t>(p.grp)] = true;
  adoptUnnamedGroups(e, used);
  for (size_t i = 1; i < e.groups.size(); ++i) {
    Group& g = e.groups[i];
    if (!used[i]) continue;
    long n = static_cast<long>(i);
    g.preparer = checkedLink(e, 'G', n, "preparer", 'G', g.preparer, 'P');
    static const char* kComment[] = {"comment 1", "comment 2", "comment 3"};
    for (size_t k = 0; k < 3; ++k)
      g.comments[k] = checkedLink(e, 'G', n, kComment[k], 'G', g.comments[k], 'C');
    static const char* kChild[] = {"child 1",  "child 2",  "child 3",  "child 4",  "child 5",
                                   "child 6",  "child 7",  "child 8",  "child 9",  "child 10",
                                   "child 11", "child 12", "child 13", "child 14", "child 15",
                                   "child 16", "child 17", "child 18", "child 19", "child 20"};
    for (GroupChild& c : groupChildrenOf(e, g)) c.ped = checkedLink(e, 'G', n, kChild[c.slot], 'P', c.ped);
  }
  for (size_t i = 1; i < e.addresses.size(); ++i) {
    Address& a = e.addresses[i];
    if (!a.present || excluded(e, 'A', static_cast<int16_t>(i))) continue;
    long n = static_cast<long>(i);
    a.next = checkedLink(e, 'A', n, "next address", 'A', a.next);
    a.ped = checkedLink(e, 'A', n, "person", 'P', a.ped);
  }
}

// ---- families ----

uint32_t coupleKey(int16_t a, int16_t b) {
  uint16_t x = static_cast<uint16_t>(a), y = static_cast<uint16_t>(b);
  if (y != 0 && (x == 0 || y < x)) std::swap(x, y);
  return static_cast<uint32_t>(x) << 16 | y;
}

char sexOf(const Export& e, int16_t n) {
  uint8_t facts = e.personFacts[static_cast<size_t>(n)];
  return facts & kMaleFact ? 'M' : facts & kFemaleFact ? 'F' : 'U';
}

// A man is the husband and a woman the wife; a spouse of unknown sex takes
// the role the other leaves. Two of one sex, or two unknown, leave the
// lower record number (`first`) as the husband.
Family spouseRoles(char sexFirst, int16_t first, char sexSecond, int16_t second) {
  if (second == 0) return sexFirst == 'F' ? Family{0, first} : Family{first, 0};
  bool swapped = (sexFirst == 'F' && sexSecond != 'F') || (sexFirst == 'U' && sexSecond == 'M');
  return swapped ? Family{second, first} : Family{first, second};
}

int newFamily(Export& e, const Family& f) {
  e.families.push_back(f);
  for (Lists* l : {&e.children, &e.marriagesOf}) {
    l->tail.push_back(-1);
  }
  return static_cast<int>(e.families.size()) - 1;
}

// The family of a couple, or of a parent alone when b is 0, made when it
// is new. A person's families are few: they are looked up in the person's
// own list, which is also its FAMS list.
int familyFor(Export& e, int16_t a, int16_t b) {
  uint32_t key = coupleKey(a, b);
  int16_t first = static_cast<int16_t>(key >> 16), second = static_cast<int16_t>(key & 0xffff);
  for (int at = listFirst(e.fams, static_cast<size_t>(first)); at >= 0; at = listNext(e.fams, at)) {
    int f = listValue(e.fams, at);
    const Family& have = e.families[static_cast<size_t>(f)];
    if (coupleKey(have.husband, have.wife) == key) return f;
  }
  int index = newFamily(e, spouseRoles(sexOf(e, first), first, sexOf(e, second), second));
  listAdd(e.fams, static_cast<size_t>(first), index);
  if (second != 0) listAdd(e.fams, static_cast<size_t>(second), index);
  return index;
}

// The parents of every child: the child's own father and mother numbers
// win; a family group's child list fills only a place the child left
// empty, and where the child names another parent there, it is kept and
// the disagreement is named in a warning.
void parentsFromGroups(Export& e, std::vector<std::array<int16_t, 2>>& parents) {
  for (size_t i = 1; i < e.persons.size(); ++i)
    parents[i] = {e.persons[i].father, e.persons[i].mother};
  for (size_t i = 1; i < e.persons.size(); ++i) {
    const Person& p = e.persons[i];
    if (!p.exported || p.grp <= 0) continue;
    int16_t parent = static_cast<int16_t>(i);
    for (const GroupChild& child : groupChildrenOf(e, e.groups[static_cast<size_t>(p.grp)])) {
      int16_t c = child.ped;
      if (c <= 0 || c == parent) continue;
      std::array<int16_t, 2>& pc = parents[static_cast<size_t>(c)];
      if (pc[0] == parent || pc[1] == parent) continue;
      int place = p.sex == 'M' ? 0 : p.sex == 'F' ? 1 : pc[0] == 0 ? 0 : 1;
      if (pc[static_cast<size_t>(place)] == 0) {
        pc[static_cast<size_t>(place)] = parent;
        continue;
      }
      warning(e, "GRP " + std::to_string(p.grp) + " of PED " + std::to_string(parent) +
                     " lists child PED " + std::to_string(c) + ", whose own " +
                     (place == 0 ? "father" : "mother") + " is PED " +
                     std::to_string(pc[static_cast<size_t>(place)]) +
                     "; the child's own numbers are kept");
    }
  }
}

// A sealing to parents names a family: where the data names no parents it
// is a family of the child alone.
void addSealingFamilies(Export& e) {
  for (size_t i = 1; i < e.persons.size(); ++i) {
    const Person& p = e.persons[i];
    if (!p.exported || p.grp <= 0 || !e.groups[static_cast<size_t>(p.grp)].sealedToParents ||
        privatePerson(e, static_cast<long>(i)))
      continue;
    if (listFirst(e.famc, i) >= 0) continue;
    int f = newFamily(e, Family{});
    listAdd(e.children, static_cast<size_t>(f), static_cast<int>(i));
    listAdd(e.famc, i, f);
  }
}

void buildFamilies(Export& e) {
  // Each spouse link and each child makes at most one family.
  size_t persons = e.persons.size(), links = 0;
  for (const Person& p : e.persons)
    if (p.exported)
      for (int16_t s : p.spouse) links += s > 0;
  size_t families = links + persons;
  e.families.reserve(families);
  e.marriageFroms.reserve(links);
  listsReset(e.famc, persons, persons, persons);
  listsReset(e.fams, persons, 2 * families, persons);
  listsReset(e.children, 0, persons, families);
  listsReset(e.marriagesOf, 0, links, families);
  e.firstMarriage.assign(persons, -1);
  for (size_t i = 1; i < e.persons.size(); ++i) {
    const Person& p = e.persons[i];
    if (!p.exported) continue;
    for (int k = 0; k < 3; ++k) {
      int16_t s = p.spouse[static_cast<size_t>(k)];
      if (s <= 0) continue;
      int f = familyFor(e, static_cast<int16_t>(i), s);
      int at = static_cast<int>(e.marriageFroms.size());
      listAdd(e.marriagesOf, static_cast<size_t>(f), at);
      if (e.firstMarriage[i] < 0) e.firstMarriage[i] = at;
      e.marriageFroms.emplace_back();
    }
  }
  std::vector<std::array<int16_t, 2>> parents(e.persons.size());
  parentsFromGroups(e, parents);
  for (size_t i = 1; i < e.persons.size(); ++i) {
    if (!e.persons[i].exported) continue;
    auto [father, mother] = parents[i];
    if (father == 0 && mother == 0) continue;
    if (father == mother) mother = 0;
    int f = father == 0 ? familyFor(e, mother, 0) : familyFor(e, father, mother);
    listAdd(e.children, static_cast<size_t>(f), static_cast<int>(i));
  }
  for (size_t f = 0; f < e.families.size(); ++f)
    for (int at = listFirst(e.children, f); at >= 0; at = listNext(e.children, at))
      listAdd(e.famc, static_cast<size_t>(listValue(e.children, at)), static_cast<int>(f));
  addSealingFamilies(e);
}

// Adds the address chain from `a` to person i, each address once per
// person (`lastPerson` holds, by address, the person it last went to).
void addAddressChain(Export& e, size_t i, int16_t a, std::vector<int>& lastPerson,
                     std::vector<bool>& reached) {
  for (; a > 0 && lastPerson[static_cast<size_t>(a)] != static_cast<int>(i);
       a = e.addresses[static_cast<size_t>(a)].next) {
    lastPerson[static_cast<size_t>(a)] = static_cast<int>(i);
    reached[static_cast<size_t>(a)] = true;
    ++e.residences[static_cast<size_t>(a)].left;
    listAdd(e.addressesOf, i, a);
  }
}

// The addresses of each person: the one it names and those that one links
// on to, then every address that names the person, with its own chain. A
// couple's shared address goes to both.
void collectAddresses(Export& e) {
  listsReset(e.addressesOf, e.persons.size(), 2 * e.addresses.size(), e.persons.size());
  Lists naming;  // by person, the addresses that name it
  listsReset(naming, e.persons.size(), e.addresses.size(), e.persons.size());
  for (size_t a = 1; a < e.addresses.size(); ++a) {
    const Address& ad = e.addresses[a];
    if (ad.present && ad.ped > 0 && !excluded(e, 'A', static_cast<int16_t>(a)))
      listAdd(naming, static_cast<size_t>(ad.ped), static_cast<int>(a));
  }
  std::vector<bool> reached(e.addresses.size(), false);
  std::vector<int> lastPerson(e.addresses.size(), 0);
  e.residences.clear();
  e.residences.resize(e.addresses.size());
  for (size_t i = 1; i < e.persons.size(); ++i) {
    const Person& p = e.persons[i];
    if (!p.exported) continue;
    addAddressChain(e, i, p.adr, lastPerson, reached);
    for (int at = listFirst(naming, i); at >= 0; at = listNext(naming, at))
      addAddressChain(e, i, static_cast<int16_t>(listValue(naming, at)), lastPerson, reached);
  }
  warnUnplaced(e, reached);
}

// ---- writing ----

// The field of `len` bytes at 1-based `pos` as text, as a view valid until
// the record's block is read again or `slot` is used again.
[[gnu::always_inline]] inline std::string_view field(Export& e, int slot, const GedcomRecordBits& rec, int pos, int len) {
  return gedcomView(rec, pos - 1, len, e.spare[static_cast<size_t>(slot)]);
}

// "town, county, state" of the place fields whose town is at 1-based
// `pos`, each part in its place of the header's form ("Bern, ,
// Switzerland"), so that readers put it in its jurisdiction; a view like
// field's.
[[gnu::always_inline]] inline std::string_view placeAt(Export& e, int slot, const GedcomRecordBits& rec, int pos) {
  return gedcomPlace(rec, pos - 1, e.places[static_cast<size_t>(slot)], e.placeCache);
}

// Three times the room a date takes: the compiler cannot tell that the line
// writer's copies of texts over 16 and over 32 bytes are never taken for a
// date.
using QuickDate = std::array<char, 3 * kSystemDateMax>;

// dateValue's date when it is not of the system's own numeric form.
[[gnu::noinline]] std::string_view otherDateValue(Export& e, std::string_view date) {
  // The most of them: a qualified year, neither a phrase nor numeric.
  if (qualifiedYear(date)) return date;
  e.dateRoom = gedcomDate(date, e.opt.dayFirst);
  const std::string& d = e.dateRoom;
  if (d.empty()) return {};
  GedcomCounts& counts = e.warn.counts;
  bool phrase = d[0] == '(';
  counts.phrases += phrase;
  if (numericDate(date)) {
    ++counts.numericDates;
    counts.numericPhrases += phrase;
  }
  return d;
}

// The value of a date's DATE line, counted as written; empty where the date
// gives none. A view of `quick`, of the date or of e.dateRoom.
[[gnu::always_inline]] inline std::string_view dateValue(Export& e, std::string_view date, QuickDate& quick) {
  if (date.empty()) return {};
  // Most dates are of the system's own numeric form, no phrase.
  if (size_t n = systemDate(date, e.opt.dayFirst, quick.data())) {
    ++e.warn.counts.numericDates;
    return {quick.data(), n};
  }
  return otherDateValue(e, date);
}

[[gnu::always_inline]] inline void dateLine(Export& e, int level, std::string_view date) {
  QuickDate quick;
  std::string_view value = dateValue(e, date, quick);
  if (!value.empty()) gedcomField(e.out, level, "DATE", value);
}

// An event's lines as values of any length take them, a value too long for
// one line going on in CONC lines.
[[gnu::noinline]] void eventLines(Export& e, int level, std::string_view tag, std::string_view type,
                                  std::string_view when, std::string_view where) {
  gedcomField(e.out, level, tag, {});
  if (!type.empty()) gedcomField(e.out, level + 1, "TYPE", type);
  if (!when.empty()) gedcomField(e.out, level + 1, "DATE", when);
  if (!where.empty()) gedcomField(e.out, level + 1, "PLAC", where);
}

// Values of an event that go in one room of the line writer: each on one
// line of its own, the three lines and the event's own beside them.
constexpr size_t kEventValueBound = 128;
static_assert(kEventValueBound + 8 <= kGedcomLineMax && 3 * kEventValueBound + 64 <= lineWriting::kLineRoom);

// An event with its date and place, when it has either.
[[gnu::always_inline]] inline void event(Export& e, int level, std::string_view tag, std::string_view type,
                                         std::string_view date, std::string_view where) {
  if (date.empty() && where.empty()) return;
  QuickDate quick;
  std::string_view when = dateValue(e, date, quick);
  // Each below kEventValueBound, by one test of their bits together.
  if ((type.size() | when.size() | where.size()) >= kEventValueBound)
    return eventLines(e, level, tag, type, when, where);
  // Nearly every event: its lines one after the other, the room made once.
  using namespace lineWriting;
  char* p = room(e.out);
  putHead(p, level, tag, '\n');
  if (!type.empty()) {
    putHead(p, level + 1, "TYPE", ' ');
    put(p, type);
    put(p, '\n');
  }
  if (!when.empty()) {
    putHead(p, level + 1, "DATE", ' ');
    put(p, when);
    put(p, '\n');
  }
  if (!where.empty()) {
    putHead(p, level + 1, "PLAC", ' ');
    put(p, where);
    put(p, '\n');
  }
  done(e.out, p);
}

// Room for them is made at the first: a code found stays where it is.
constexpr size_t kTemplesKept = 64;

TempleKey templeKey(std::string_view t) {
  TempleKey key;
  key.size = t.size();
  edgeWords(t, key.head, key.tail);
  return key;
}

std::string_view codeOfTemple(Export& e, std::string_view temple) {
  if (e.temples.capacity() < kTemplesKept) {
    e.temples.reserve(kTemplesKept);
    e.templeKeys.reserve(kTemplesKept);
  }
  if (temple.size() <= 16) {
    // Temple fields are ten bytes: most texts are told by their key alone.
    TempleKey key = templeKey(temple);
    for (size_t k = 0; k < e.templeKeys.size(); ++k) {
      const TempleKey& have = e.templeKeys[k];
      if (have.head == key.head && have.tail == key.tail && have.size == key.size) return e.temples[k].second;
    }
  } else {
    for (const auto& [text, code] : e.temples)
      if (text == temple) return code;
  }
  e.templeSpare = templeCode(temple);
  if (e.temples.size() == kTemplesKept) return e.templeSpare;
  e.temples.emplace_back(temple, e.templeSpare);
  e.templeKeys.push_back(templeKey(temple));
  return e.temples.back().second;
}

// An LDS ordinance: the temple as its code, or as the place.
[[gnu::always_inline]] inline void ordinance(Export& e, int level, std::string_view tag, Ordinance kind,
                                             std::string_view date, std::string_view temple, int family) {
  if (date.empty() && temple.empty() && family < 0) return;
  gedcomField(e.out, level, tag, {});
  // A status word in the date field is the ordinance's status; the day it
  // was set is not in the record, so none is written.
  // Most are dates, and a status word begins with a letter, as a qualified
  // year does.
  bool dated = date.empty() || (date[0] >= '0' && date[0] <= '9') || qualifiedYear(date);
  std::string_view status = dated ? std::string_view() : ldsStatus(date, kind);
  if (status.empty()) dateLine(e, level + 1, date);
  std::string_view code = temple.empty() ? std::string_view() : codeOfTemple(e, temple);
  if (!code.empty()) {
    gedcomField(e.out, level + 1, "TEMP", code);
  } else if (!temple.empty()) {
    gedcomField(e.out, level + 1, "PLAC", temple);
  }
  if (family >= 0) gedcomPointer(e.out, level + 1, "FAMC", 'F', family + 1);
  if (!status.empty()) gedcomField(e.out, level + 1, "STAT", status);
}

const std::string& label(const Export& e, int k) { return e.labels[static_cast<size_t>(k)]; }

// Room for a lead and two parts of a comment record, each part up to 55
// bytes of three bytes of UTF-8 each.
constexpr size_t kJoinedLead = 32;
constexpr size_t kJoinedRoom = kJoinedLead + 2 * 3 * 55 + 1;
constexpr std::string_view kOtherMarriages = "Other Marriages: ", kExplanations = "Necessary Explanations: ";
static_assert(kOtherMarriages.size() <= kJoinedLead && kExplanations.size() <= kJoinedLead);

// `lead` and two stored parts of one text, put together in `room`: the
// parts joined with a blank where the first was padded, straight on where
// it ran to its end. Empty when both parts are blank.
std::string_view joined(Export& e, char* room, std::string_view lead, const GedcomRecordBits& rec, int pos1,
                        int len1, int pos2, int len2) {
  std::string_view one = gedcomView(rec, pos1 - 1, len1, e.joinRoom[0]);
  std::string_view two = gedcomView(rec, pos2 - 1, len2, e.joinRoom[1]);
  if (one.empty() && two.empty()) return {};
  char* p = room;
  lineWriting::put(p, lead);
  lineWriting::put(p, one);
  if (!one.empty() && !two.empty() && rec.record[pos1 - 1 + len1 - 1] == ' ') *p++ = ' ';
  lineWriting::put(p, two);
  return {room, static_cast<size_t>(p - room)};
}

void groupEvents(Export& e, int16_t n) {
  const GedcomRecordBits& g = e.grpBits;
  std::string_view religious = placeAt(e, 0, g, 28);
  std::string_view date1 = field(e, 0, g, 8, 10), date2 = field(e, 1, g, 18, 10);
  if (e.lds) {
    ordinance(e, 1, "BAPL", Ordinance::Baptism, date1, "", -1);
    event(e, 1, "CHR", "", date2, religious);
  } else if (e.src.religiousStyle == "CHR") {
    event(e, 1, "EVEN", "RELIGIOUS DATE #1", date1, "");
    event(e, 1, "CHR", "", date2, religious);
  } else {
    event(e, 1, "EVEN", "RELIGIOUS DATE #1", date1, date1.empty() ? "" : religious);
    event(e, 1, "EVEN", "RELIGIOUS DATE #2", date2, date2.empty() && !date1.empty() ? "" : religious);
  }
  event(e, 1, "BURI", "", field(e, 2, g, 112, 10), placeAt(e, 1, g, 122));
  if (e.lds) {
    int first = listFirst(e.famc, static_cast<size_t>(n));
    int child = first < 0 ? -1 : listValue(e.famc, first);
    std::string_view sealDate = field(e, 3, g, 164, 10), sealTemple = field(e, 4, g, 174, 10);
    if (!sealDate.empty() || !sealTemple.empty())
      ordinance(e, 1, "SLGC", Ordinance::ChildSealing, sealDate, sealTemple, child);
    ordinance(e, 1, "ENDL", Ordinance::Endowment, field(e, 3, g, 184, 10), field(e, 4, g, 194, 10), -1);
  } else {
    for (int k = 0; k < 6; ++k) {
      std::string_view value = field(e, 2, g, 164 + 10 * k, 10);
      if (value.empty()) continue;
      const std::string& type = label(e, k + 1);
      if (k % 2 == 0) {
        event(e, 1, "EVEN", type, value, "");
      } else {
        gedcomField(e.out, 1, "FACT", value);
        gedcomField(e.out, 2, "TYPE", type);
      }
    }
  }
  // Without a spouse 1 the marriage place and the sealing have no family.
  if (e.persons[static_cast<size_t>(n)].spouse[0] <= 0) {
    event(e, 1, "EVEN", "MARRIAGE", "", placeAt(e, 2, g, 70));
    if (e.lds) event(e, 1, "EVEN", "SEALED TO SPOUSE", field(e, 3, g, 204, 10), field(e, 4, g, 214, 10));
  }
}

void citeSource(Export& e, int16_t comment, std::string_view title) {
  int16_t source = sourceOf(e.sourceTable, comment, title);
  if (std::find(e.cited.begin(), e.cited.end(), source) != e.cited.end()) return;
  e.cited.push_back(source);
  gedcomPointer(e.out, 1, "SOUR", 'S', source);
}

void commentNotes(Export& e, const Group& grp) {
  e.cited.clear();
  for (int16_t c : grp.comments) {
    if (c <= 0) continue;
    GedcomRecordBits r{readView(e, e.src.grp, kGrpLength, c, e.other.data()), kGrpLength};
    char room[kJoinedRoom];
    std::string_view text = joined(e, room, "", r, 8, 55, 133, 55);
    if (!text.empty()) citeSource(e, c, text);
    text = joined(e, room, kOtherMarriages, r, 63, 40, 218, 40);
    if (!text.empty()) gedcomField(e.out, 1, "NOTE", text);
    text = joined(e, room, kExplanations, r, 103, 30, 188, 30);
    if (!text.empty()) gedcomField(e.out, 1, "NOTE", text);
  }
}


// Lines of a value one after the other, as gedcomLine writes a text of
// several lines: the first under the tag, the others as CONT lines.
struct ValueLines {
  GedcomOut& out;
  int level;
  std::string_view tag;
  bool started = false;
};

[[gnu::always_inline]] inline void valueLine(ValueLines& v, std::string_view text) {
  if (v.started) {
    gedcomTextLine(v.out, v.level + 1, "CONT", text, v.level + 1);
  } else {
    gedcomTextLine(v.out, v.level, v.tag, text, v.level + 1);
  }
  v.started = true;
}

// A line of a value made of pieces, as valueLine writes their text: the
// pieces go into the line one after the other, and are put together in
// `spare` only for a line too long for GEDCOM, which goes on in CONC lines.
void valueLineOf(ValueLines& v, const std::string_view* pieces, size_t count, std::string& spare) {
  int level = v.started ? v.level + 1 : v.level;
  std::string_view tag = v.started ? std::string_view("CONT") : v.tag;
  size_t size = 0;
  for (size_t k = 0; k < count; ++k) size += pieces[k].size();
  if (size + tag.size() + 4 > kGedcomLineMax) {
    spare.clear();
    for (size_t k = 0; k < count; ++k) spare += pieces[k];
    return valueLine(v, spare);
  }
  using namespace lineWriting;
  char* p = room(v.out);
  if (size == 0) {
    putHead(p, level, tag, '\n');
  } else {
    putHead(p, level, tag, ' ');
    for (size_t k = 0; k < count; ++k) put(p, pieces[k]);
    put(p, '\n');
  }
  done(v.out, p);
  v.started = true;
}

// The address's own lines, for readers that take no parts: the parts
// again, one item between commas for each, as readers that take both
// match every item with a part. A part with a comma of its own would not
// match, and then the parts stand alone.
void addressLines(GedcomOut& out, const AddressParts& parts, std::string& spare) {
  ValueLines lines{out, 2, "ADDR"};
  const std::string* items[] = {&parts.line1, &parts.line2, &parts.city, &parts.state, &parts.postalCode,
                                &parts.country};
  for (const std::string* item : items)
    if (item->find(',') != std::string::npos) return valueLine(lines, {});
  // The line being made, as its pieces: at most the city, the state and
  // the postal code with a comma and a blank before each of the last two.
  std::array<std::string_view, 5> line;
  size_t pieces = 0;
  for (const std::string* item : items) {
    if (item->empty()) continue;
    bool sameLine = (item == &parts.state || item == &parts.postalCode) && pieces > 0;
    if (sameLine) {
      line[pieces++] = ", ";
    } else if (pieces > 0) {
      valueLineOf(lines, line.data(), pieces, spare);
      pieces = 0;
    }
    line[pieces++] = *item;
  }
  valueLineOf(lines, line.data(), pieces, spare);
}

void writeResidence(Export& e, GedcomOut& out, int16_t a) {
  const uint8_t* r = scanView(e, e.src.adr, kAdrLength, a, e.adr.data(), e.adrScan);
  // The label's lines that are not blank, first in the row, as views of
  // the record or of their own room.
  std::array<std::string_view, 4> lines;
  e.adrBits = {r, kAdrLength};
  size_t count = 0;
  for (int k = 0; k < 4; ++k) {
    lines[count] = field(e, 6 + static_cast<int>(count), e.adrBits, 8 + 30 * k, 30);
    count += !lines[count].empty();
  }
  std::string_view phone = field(e, 5, e.adrBits, 128, 14);
  AddressParts& parts = e.addressParts;
  addressPartsInto(lines.data(), count, parts);
  // The note's lines: the lines that found no part, then the user fields
  // that hold text, each after its label.
  std::array<std::string_view, 6> user;
  bool noted = !parts.unplaced.empty();
  for (size_t k = 0; k < user.size(); ++k) {
    user[k] = gedcomView(e.adrBits, 141 + 14 * static_cast<int>(k), 14, e.userRoom[k]);
    noted = noted || !user[k].empty();
  }
  bool placed = !(parts.line1.empty() && parts.city.empty() && parts.state.empty() &&
                  parts.postalCode.empty() && parts.country.empty());
  if (!placed && phone.empty() && !noted) return;
  gedcomField(out, 1, "RESI", {});
  if (placed) {
    addressLines(out, parts, e.scratch);
    static constexpr struct {
      std::string_view tag;
      std::string AddressParts::*part;
    } kParts[] = {{"ADR1", &AddressParts::line1},  {"ADR2", &AddressParts::line2},
                  {"CITY", &AddressParts::city},   {"STAE", &AddressParts::state},
                  {"POST", &AddressParts::postalCode}, {"CTRY", &AddressParts::country}};
    for (const auto& part : kParts)
      if (!(parts.*part.part).empty()) gedcomField(out, 3, part.tag, parts.*part.part);
  }
  if (!phone.empty()) gedcomField(out, 2, "PHON", phone);
  ValueLines note{out, 2, "NOTE"};
  for (const std::string& line : parts.unplaced) valueLine(note, line);
  for (size_t k = 0; k < user.size(); ++k) {
    if (user[k].empty()) continue;
    const std::string_view pieces[] = {label(e, 7 + static_cast<int>(k)), ": ", user[k]};
    valueLineOf(note, pieces, 3, e.scratch);
  }
}

// A residence of an address that several persons get is made once and
// kept until its last person is written.
void residence(Export& e, int16_t a) {
  size_t at = static_cast<size_t>(a);
  KeptResidence& kept = e.residences[at];
  if (!kept.text && kept.left <= 1) {
    writeResidence(e, e.out, a);
    kept.left = 0;
    return;
  }
  if (!kept.text) {
    e.residenceOut.bytes.clear();
    writeResidence(e, e.residenceOut, a);
    gedcomFlush(e.residenceOut);
    const std::string& made = e.residenceOut.bytes;
    kept.text = std::make_unique_for_overwrite<char[]>(made.size());
    std::memcpy(kept.text.get(), made.data(), made.size());
    kept.size = static_cast<uint32_t>(made.size());
  }
  gedcomAppend(e.out, {kept.text.get(), kept.size});
  if (--kept.left == 0) kept.text.reset();
}

// The fields of the person's marriages, from the records just read.
void keepMarriages(Export& e, int16_t n, const Person& p) {
  static const int kDatePos[] = {55, 181, 191};
  int at = e.firstMarriage[static_cast<size_t>(n)];
  for (int k = 0; k < 3; ++k) {
    if (p.spouse[static_cast<size_t>(k)] <= 0) continue;
    MarriageFrom& m = e.marriageFroms[static_cast<size_t>(at++)];
    std::memcpy(m.fields.data(), e.pedRecord + kDatePos[k] - 1, 10);
    m.fromGroup = k == 0 && p.grp > 0;
    if (m.fromGroup) {
      std::memcpy(m.fields.data() + kMarriagePlace, e.grpRecord + 69, kPlaceLength);
      std::memcpy(m.fields.data() + kMarriageSealing, e.grpRecord + 203, 20);
    }
  }
}

// A name part on the NAME line, where the two slashes around the surname
// are the only ones: a slash of the part itself becomes a fraction slash
// (GIVN and SURN keep the part as it is).
// Whether a word holds a slash: a byte of the word xor slashes is then zero.
bool slashIn(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t x = w ^ (kOnes * '/');
  return ((x - kOnes) & ~x & kHigh) != 0;
}

char* putNamePart(char* p, std::string_view part) {
  // A part of 4 to 16 bytes (most of them) in two pieces that overlap and
  // stay inside it: tested for a slash, and without one copied as it is.
  if (part.size() >= 4 && part.size() <= 16) {
    uint64_t head, tail;
    edgeWords(part, head, tail);
    if (!slashIn(head) && !slashIn(tail)) {
      lineWriting::put(p, part);
      return p;
    }
  }
  // Else eight bytes at a time while they hold no slash.
  while (part.size() >= 8) {
    uint64_t w;
    std::memcpy(&w, part.data(), 8);
    if (slashIn(w)) break;
    std::memcpy(p, &w, 8);
    p += 8;
    part.remove_prefix(8);
  }
  for (char c : part) {
    if (c == '/') {
      std::memcpy(p, "\u2044", 3);
      p += 3;
    } else {
      *p++ = c;
    }
  }
  return p;
}

void familyLinks(Export& e, int16_t n) {
  size_t owner = static_cast<size_t>(n);
  for (int at = listFirst(e.famc, owner); at >= 0; at = listNext(e.famc, at))
    gedcomPointer(e.out, 1, "FAMC", 'F', listValue(e.famc, at) + 1);
  for (int at = listFirst(e.fams, owner); at >= 0; at = listNext(e.fams, at))
    gedcomPointer(e.out, 1, "FAMS", 'F', listValue(e.fams, at) + 1);
}

[[gnu::noinline]] void writePerson(Export& e, int16_t n) {
  const Person& p = e.persons[static_cast<size_t>(n)];
  const uint8_t* r = e.pedRecord = scanView(e, e.src.ped, kPedLength, n, e.ped.data(), e.pedScan);
  e.pedBits = {r, kPedLength};
  gedcomRecord(e.out, 'I', n, "INDI");
  // Given names are the first and middle names with one blank between.
  bool hidden = privatePerson(e, n);
  std::string_view first = hidden ? std::string_view("Living") : field(e, 0, e.pedBits, 9, 12);
  std::string_view middle = hidden ? std::string_view() : field(e, 1, e.pedBits, 21, 10);
  std::string_view last = field(e, 2, e.pedBits, 31, 14);
  char givenRoom[2 * 3 * 22 + 8];
  std::string_view given = first;
  if (!middle.empty()) {
    // Short texts, copied in whole words that stay inside them.
    char* end = givenRoom;
    lineWriting::put(end, first);
    if (!first.empty()) *end++ = ' ';
    lineWriting::put(end, middle);
    given = {givenRoom, static_cast<size_t>(end - givenRoom)};
  }
  char nameRoom[3 * sizeof givenRoom + 3 * 3 * 14 + 8];
  char* end = nameRoom;
  end = putNamePart(end, given);
  if (end != nameRoom) *end++ = ' ';
  *end++ = '/';
  end = putNamePart(end, last);
  *end++ = '/';
  gedcomField(e.out, 1, "NAME", {nameRoom, static_cast<size_t>(end - nameRoom)});
  if (!given.empty()) gedcomField(e.out, 2, "GIVN", given);
  if (!last.empty()) gedcomField(e.out, 2, "SURN", last);
  gedcomField(e.out, 1, "SEX", std::string_view(&p.sex, 1));
  // A private person keeps the surname, the sex and the place in the family.
  if (hidden) {
    familyLinks(e, n);
    return;
  }
  event(e, 1, "BIRT", "", field(e, 0, e.pedBits, 45, 10), placeAt(e, 0, e.pedBits, 75));
  event(e, 1, "DEAT", "", field(e, 0, e.pedBits, 65, 10), placeAt(e, 0, e.pedBits, 117));
  std::string_view user = field(e, 0, e.pedBits, 159, 14);
  if (!user.empty()) {
    gedcomField(e.out, 1, "FACT", user);
    gedcomField(e.out, 2, "TYPE", label(e, 0));
  }
  static constexpr std::string_view kChart[] = {"CHART NUMBER 1", "CHART NUMBER 2", "CHART NUMBER 3"};
  for (int k = 0; k < 3; ++k) {
    int16_t chart = fieldInt16(r, 207 + 2 * k);
    if (chart == 0) continue;
    gedcomNumber(e.out, 1, "REFN", chart);
    gedcomField(e.out, 2, "TYPE", kChart[k]);
  }
  gedcomNumber(e.out, 1, "REFN", n);
  gedcomField(e.out, 2, "TYPE", "RECORD NUMBER");
  if (p.grp > 0) {
    e.grpRecord = readView(e, e.src.grp, kGrpLength, p.grp, e.grp.data());
    e.grpBits = {e.grpRecord, kGrpLength};
    groupEvents(e, n);
  }
  keepMarriages(e, n, p);
  for (int at = listFirst(e.addressesOf, static_cast<size_t>(n)); at >= 0; at = listNext(e.addressesOf, at))
    residence(e, static_cast<int16_t>(listValue(e.addressesOf, at)));
  if (p.grp > 0) {
    const Group& g = e.groups[static_cast<size_t>(p.grp)];
    commentNotes(e, g);
    if (g.preparer > 0) gedcomPointer(e.out, 1, "SUBM", 'U', g.preparer);
  }
  familyLinks(e, n);
}

void addMarriage(std::vector<Marriage>& list, const Marriage& m) {
  if (m.date.empty() && m.where.empty()) return;
  for (Marriage& have : list) {
    bool sameDate = have.date == m.date || m.date.empty() || have.date.empty();
    bool samePlace = have.where == m.where || m.where.empty() || have.where.empty();
    if (sameDate && samePlace) {
      if (have.date.empty()) have.date = m.date;
      if (have.where.empty()) have.where = m.where;
      return;
    }
  }
  list.push_back(m);
}

[[gnu::noinline]] void writeFamily(Export& e, int f) {
  const Family& fam = e.families[static_cast<size_t>(f)];
  gedcomRecord(e.out, 'F', f + 1, "FAM");
  if (fam.husband > 0) gedcomPointer(e.out, 1, "HUSB", 'I', fam.husband);
  if (fam.wife > 0) gedcomPointer(e.out, 1, "WIFE", 'I', fam.wife);
  for (int at = listFirst(e.children, static_cast<size_t>(f)); at >= 0; at = listNext(e.children, at))
    gedcomPointer(e.out, 1, "CHIL", 'I', listValue(e.children, at));
  std::vector<Marriage>& marriages = e.marriages;
  std::vector<Marriage>& sealings = e.sealings;
  marriages.clear();
  sealings.clear();
  size_t sources = 0;
  for (int at = listFirst(e.marriagesOf, static_cast<size_t>(f)); at >= 0; at = listNext(e.marriagesOf, at))
    ++sources;
  // Made before the texts point into it.
  if (e.marriageRooms.size() < sources) e.marriageRooms.resize(sources);
  MarriageRoom* room = e.marriageRooms.data();
  for (int at = listFirst(e.marriagesOf, static_cast<size_t>(f)); at >= 0; at = listNext(e.marriagesOf, at), ++room) {
    const MarriageFrom& m = e.marriageFroms[static_cast<size_t>(listValue(e.marriagesOf, at))];
    GedcomRecordBits fields{m.fields.data(), static_cast<int>(m.fields.size())};
    Marriage one{gedcomView(fields, 0, 10, room->date), {}};
    if (m.fromGroup) {
      one.where = gedcomPlace(fields, kMarriagePlace, room->place, e.placeCache);
      if (e.lds)
        addMarriage(sealings, {gedcomView(fields, kMarriageSealing, 10, room->sealingDate),
                               gedcomView(fields, kMarriageSealing + 10, 10, room->temple)});
    }
    addMarriage(marriages, one);
  }
  for (const Marriage& m : marriages) event(e, 1, "MARR", "", m.date, m.where);
  for (const Marriage& s : sealings) ordinance(e, 1, "SLGS", Ordinance::SpouseSealing, s.date, s.where, -1);
}

std::string preparerText(Export& e, const uint8_t* r, int base) {
  GedcomRecordBits bits{r, kGrpLength};
  std::string out;
  for (int k = 0; k < 4; ++k) {
    std::string_view l = gedcomView(bits, base - 1 + 30 * k, k == 3 ? 18 : 30, e.spare[0]);
    if (l.empty()) continue;
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

void writeSubmitter(Export& e, int16_t g) {
  const std::vector<int16_t>& kept = e.preparerNumbers;
  auto at = std::lower_bound(kept.begin(), kept.end(), g);
  const uint8_t* r = e.other.data();
  if (at != kept.end() && *at == g) {
    r = e.preparerRecords[static_cast<size_t>(at - kept.begin())].data();
  } else {
    readInto(e, e.src.grp, kGrpLength, g, e.other.data());
  }
  std::string one = preparerText(e, r, 8), two = preparerText(e, r, 116);
  gedcomRecord(e.out, 'U', g, "SUBM");
  std::string name = one.empty() ? two : one;
  size_t nl = name.find('\n');
  std::string rest = nl == std::string::npos ? "" : name.substr(nl + 1);
  name = name.substr(0, nl);
  gedcomLine(e.out, 1, "NAME", name.empty() ? "Preparer " + std::to_string(g) : name);
  if (!rest.empty()) gedcomLine(e.out, 1, "ADDR", rest);
  if (!one.empty() && !two.empty()) gedcomLine(e.out, 1, "NOTE", "Second preparer:\n" + two);
}

void writeSource(Export& e, int16_t c, std::string_view title) {
  gedcomRecord(e.out, 'S', c, "SOUR");
  gedcomField(e.out, 1, "TITL", title);
}

// What only the first pass and the submitters look at goes before the
// persons are written: their kept residences then take the room it held,
// and the run's peak of memory stays lower.
void releaseFirstPass(Export& e) {
  std::vector<GroupChild>().swap(e.groupChildren);
  std::vector<Address>().swap(e.addresses);
  std::vector<uint8_t>().swap(e.personFacts);
  std::vector<int>().swap(e.preparedCount);
  decltype(e.preparerRecords)().swap(e.preparerRecords);
  std::vector<int16_t>().swap(e.preparerNumbers);
}

void writeHeader(Export& e, int16_t submitter) {
  gedcomField(e.out, 0, "HEAD", {});
  gedcomLine(e.out, 1, "SOUR", "KLGGEDCOM");
  gedcomLine(e.out, 2, "VERS", "1.0");
  gedcomLine(e.out, 2, "NAME", "klggedcom");
  gedcomPointer(e.out, 1, "SUBM", 'U', submitter);
  gedcomField(e.out, 1, "GEDC", {});
  gedcomLine(e.out, 2, "VERS", "5.5.1");
  gedcomLine(e.out, 2, "FORM", "LINEAGE-LINKED");
  gedcomLine(e.out, 1, "CHAR", "UTF-8");
  gedcomField(e.out, 1, "PLAC", {});
  gedcomLine(e.out, 2, "FORM", "Town, County, State");
}

}  // namespace

int readGedcomRecord(const GedcomRecords& r, int length, long n, uint8_t* into) {
  // The reader fills the whole record itself but for a bad number.
  if (!r.file || n < 1) std::memset(into, 0, static_cast<size_t>(length));
  if (r.file) return recordRead(*r.file, n, into);
  size_t at = static_cast<size_t>(n - 1) * static_cast<size_t>(length);
  if (at >= r.bytes.size()) return 0;
  size_t take = std::min(static_cast<size_t>(length), r.bytes.size() - at);
  std::memcpy(into, r.bytes.data() + at, take);
  return 0;
}

int writeGedcom(const GedcomSource& src, const GedcomOptions& options, GedcomOut& out,
                GedcomWarnings& warnings) {
  Export e{src, options, out, warnings};
  e.lds = src.religiousStyle == "LDS";
  static const char* kCaptions[] = {"PED USER FIELD",   "GRP USER DATE 1",  "GRP USER FIELD 1",
                                    "GRP USER DATE 2",  "GRP USER FIELD 2", "GRP USER DATE 3",
                                    "GRP USER FIELD 3", "ADR USER FIELD 1", "ADR USER FIELD 2",
                                    "ADR USER FIELD 3", "ADR USER FIELD 4", "ADR USER FIELD 5",
                                    "ADR USER FIELD 6"};
  for (size_t k = 0; k < 13; ++k) {
    e.labels[k] = gedcomText(src.labels[k]);
    if (e.labels[k].empty()) e.labels[k] = kCaptions[k];
  }
  if (src.selectionCut)
    warning(e, src.selectionName + " holds more than " + std::to_string(src.selected.size()) +
                   " numbers; the first " + std::to_string(src.selected.size()) + " are taken");
  scanRecords(e);
  // A source for each comment record at most: its table is made once.
  sourcesReserve(e.sourceTable, static_cast<size_t>(std::count_if(
                                    e.groups.begin(), e.groups.end(), [](const Group& g) { return g.type == 'C'; })));
  checkLinks(e);
  buildFamilies(e);
  collectAddresses(e);
  // The preparers the exported persons name; the header names the one
  // named most often.
  e.preparedCount.assign(e.groups.size(), 0);
  for (const Person& p : e.persons)
    if (p.exported && p.grp > 0 && e.groups[static_cast<size_t>(p.grp)].preparer > 0)
      ++e.preparedCount[static_cast<size_t>(e.groups[static_cast<size_t>(p.grp)].preparer)];
  int16_t top = 0;
  for (size_t g = 1; g < e.preparedCount.size(); ++g)
    if (e.preparedCount[g] > 0 && (top == 0 || e.preparedCount[g] > e.preparedCount[static_cast<size_t>(top)]))
      top = static_cast<int16_t>(g);
  writeHeader(e, top);
  if (top == 0) {
    gedcomRecord(e.out, "U0", "SUBM");
    std::string name = gedcomText(src.databaseName);
    gedcomLine(e.out, 1, "NAME", name.empty() ? "Kinship Ledger" : name);
  }
  // Without a selection every preparer record goes, named or not.
  for (size_t g = 1; g < e.preparedCount.size(); ++g) {
    bool unnamed = !partial(e) && e.groups[g].type == 'P' && !excluded(e, 'G', static_cast<int16_t>(g));
    if (e.preparedCount[g] > 0 || unnamed) writeSubmitter(e, static_cast<int16_t>(g));
  }
  releaseFirstPass(e);
  for (size_t n = 1; n < e.persons.size(); ++n)
    if (e.persons[n].exported) writePerson(e, static_cast<int16_t>(n));
  for (size_t f = 0; f < e.families.size(); ++f) writeFamily(e, static_cast<int>(f));
  // By comment record number: each source's number is that of its record.
  const SourceTable& st = e.sourceTable;
  std::vector<size_t> sourceOrder(st.hashes.size());
  for (size_t k = 0; k < sourceOrder.size(); ++k) sourceOrder[k] = k;
  std::sort(sourceOrder.begin(), sourceOrder.end(),
            [&](size_t a, size_t b) { return st.comments[a] < st.comments[b]; });
  for (size_t k : sourceOrder) writeSource(e, st.comments[k], sourceTitle(st, k));
  GedcomCounts& counts = warnings.counts;
  counts.persons = std::count_if(e.persons.begin(), e.persons.end(), [](const Person& p) { return p.exported; });
  counts.families = static_cast<long>(e.families.size());
  counts.sources = static_cast<long>(st.hashes.size());
  gedcomField(e.out, 0, "TRLR", {});
  gedcomFlush(e.out);
  if (e.error != 0) return e.error;
  return out.error;
}

namespace {

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string gedcomSummary(const GedcomWarnings& w, bool dayFirst) {
  const GedcomCounts& c = w.counts;
  std::string line = counted(c.persons, "person", "persons") + ", " + counted(c.families, "family", "families") +
                     ", " + counted(c.sources, "source", "sources") + ", " +
                     counted(w.count, "warning", "warnings") + ", " +
                     counted(c.phrases, "date kept as a phrase", "dates kept as phrases");
  if (c.numericDates > 0 && 2 * c.numericPhrases > c.numericDates) {
    line += " (" + std::to_string(c.numericPhrases) + " of " + std::to_string(c.numericDates) +
            " numeric dates could not be read: " + (dayFirst ? "try without --day-first" : "try --day-first") + ")";
  }
  return line;
}

}  // namespace klg
