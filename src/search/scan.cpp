// The scan of one confirmed search request.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "platform/errors.h"
#include "search/search.h"
#include "selection/search_array.h"

namespace klg {

namespace {

enum class Test { Eq, Lt, Gt, Ne };

Test testOf(std::string_view test) {
  if (test == "LT") return Test::Lt;
  if (test == "GT") return Test::Gt;
  if (test == "NE") return Test::Ne;
  return Test::Eq;
}

bool orderMatches(int order, Test test) {
  switch (test) {
    case Test::Lt: return order < 0;
    case Test::Gt: return order > 0;
    case Test::Ne: return order != 0;
    case Test::Eq: break;
  }
  return order == 0;
}

int orderOf(int16_t found, int16_t number) { return found < number ? -1 : found > number ? 1 : 0; }

// The order of the n bytes at `text` against the argument, by character
// code, the shorter first when one begins the other; with kFold the letters
// a-z count as A-Z.
template <bool kFold>
[[gnu::always_inline]] inline int textOrder(const uint8_t* text, size_t n, std::string_view argument) {
  size_t common = n < argument.size() ? n : argument.size();
  for (size_t i = 0; i < common; ++i) {
    unsigned c = text[i];
    if (kFold && c - 'a' < 26u) c -= 32;
    auto a = static_cast<unsigned char>(argument[i]);
    if (c != a) return c < a ? -1 : 1;
  }
  return n < argument.size() ? -1 : n > argument.size() ? 1 : 0;
}

// How a child number stands to the number of the request.
enum class Rel { Equal, Above, Below, Filled };

// Bit k set for each of the 20 children (child k + 1) in that relation to
// the number (Filled: at least 1), from the child numbers as the record
// stores them at `children`.
[[gnu::always_inline]] inline uint32_t childBits(const uint8_t* children, int16_t number, Rel rel) {
#if defined(__SSE2__)
  // Little-endian words, as the record stores them: all 20 at once.
  const __m128i n = rel == Rel::Filled ? _mm_setzero_si128() : _mm_set1_epi16(number);
  const __m128i words[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(children)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(children + 16)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(children + 32))};
  __m128i in[3];
  for (int i = 0; i < 3; ++i)
    in[i] = rel == Rel::Equal ? _mm_cmpeq_epi16(words[i], n)
            : rel == Rel::Below ? _mm_cmplt_epi16(words[i], n)
                                : _mm_cmpgt_epi16(words[i], n);
  auto low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(in[0], in[1])));
  auto high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(in[2], _mm_setzero_si128())));
  return (low | high << 16) & 0xFFFFFu;
#else
  uint32_t bits = 0;
  for (int k = 0; k < 20; ++k) {
    int16_t child = fieldInt16(children, 1 + 2 * k);
    bool in = rel == Rel::Equal ? child == number
              : rel == Rel::Above ? child > number
              : rel == Rel::Below ? child < number
                                  : child >= 1;
    if (in) bits |= 1u << k;
  }
  return bits;
#endif
}

int16_t childAt(const uint8_t* children, uint32_t bit) {
  return fieldInt16(children, 1 + 2 * std::countr_zero(bit));
}

[[gnu::always_inline]] inline bool childrenMatch(const uint8_t* children, int16_t number, Test test,
                                                 int16_t& found) {
  // The children are examined from the first, and the first that decides
  // the test ends it. A child number below 1 is an empty place: it never
  // counts as a child for LT and NE.
  switch (test) {
    case Test::Lt: {
      uint32_t below = childBits(children, number, Rel::Below);
      if (!below) return false;
      if (uint32_t filled = below & childBits(children, number, Rel::Filled)) {
        found = childAt(children, filled);
        return true;
      }
      // Every child below the number was examined, and the last one stays.
      found = childAt(children, std::bit_floor(below));
      return false;
    }
    case Test::Ne:
      if (number < 1 || !childBits(children, number, Rel::Equal)) return true;
      found = number;
      return false;
    case Test::Gt:
      if (uint32_t above = childBits(children, number, Rel::Above)) {
        found = childAt(children, above);
        return true;
      }
      return false;
    case Test::Eq:
      break;
  }
  if (!childBits(children, number, Rel::Equal)) return false;
  found = number;
  return true;
}

}  // namespace

bool textMatches(std::string_view compared, std::string_view argument, std::string_view test) {
  return orderMatches(textOrder<false>(reinterpret_cast<const uint8_t*>(compared.data()), compared.size(),
                                       argument),
                      testOf(test));
}

bool numberMatches(int16_t found, int16_t number, std::string_view test) {
  return orderMatches(orderOf(found, number), testOf(test));
}

bool childrenMatch(const int16_t (&children)[20], int16_t number, std::string_view test,
                   int16_t& found) {
  uint8_t stored[40];
  for (int k = 0; k < 20; ++k) {
    auto v = static_cast<uint16_t>(children[k]);
    stored[2 * k] = static_cast<uint8_t>(v & 0xFF);
    stored[2 * k + 1] = static_cast<uint8_t>(v >> 8);
  }
  return childrenMatch(stored, number, testOf(test), found);
}

namespace {

struct ScanRules {
  DbFile file;
  ArrayKind kind;
  const char* heading;
  const char* closing;
};

const ScanRules& scanRules(int file) {
  static const ScanRules ped{DbFile::Ped, ArrayKind::Ped, "PED Search beginning . . .",
                             "Press <Enter> "};
  static const ScanRules grp{DbFile::Grp, ArrayKind::Grp, "GRP Search beginning . . .",
                             "Press <Enter>"};
  static const ScanRules adr{DbFile::Adr, ArrayKind::Adr, "ADR Search beginning . . .",
                             "Press <Enter> "};
  return file == kSearchGrp ? grp : file == kSearchAdr ? adr : ped;
}

const char* testLine(const std::string& test) {
  if (test == "LT") return ">>>Testing for LESS than<<<";
  if (test == "GT") return ">>>Testing for GREATER than<<<";
  if (test == "NE") return ">>>Testing for NOT Equal<<<";
  return ">>>Testing for EQUAL to<<<";
}

void pauseReminder(Module& m) {
  printLine(m, "Press <Ctrl-Num Lock> to pause, any key to resume, or..");
  printLine(m, "Press the <Esc> key to abort . . .");
}

enum : uint8_t { kFirstUndecided, kFirstMatches, kFirstFails };

// What a scan works out once: where to cut, how to test and the ends of
// its match lines.
struct ScanPlan {
  const ScanRules* rules = nullptr;
  int from = 0, to = 0;  // the bytes cut for comparison, 0-based, to exclusive
  size_t cut = 0;        // their number
  bool numeric = false, ped = false, caseBlind = false, childMode = false;
  Test test = Test::Eq;
  // A text test told by the field's first byte where it differs from the
  // argument's (kFirstUndecided where the bytes after it decide): the
  // records passed over mostly differ there.
  bool firstDecides = false;
  std::array<uint8_t, 256> firstByte{};
  std::string textTail;    // after an alphabetic match
  std::string numberTail;  // after a numeric match
};

ScanPlan planScan(const SearchRequest& r, const ScanRules& rules) {
  ScanPlan p;
  p.rules = &rules;
  // A GRP record is searched as two texts, its first 229 bytes and its
  // numeric tail from byte 224, so a text comparison stops at byte 229.
  int rangeEnd = recordLength(rules.file);
  if (rules.file == DbFile::Grp && r.start < 224) rangeEnd = 229;
  p.from = r.start - 1;
  p.to = p.from + r.argLength < rangeEnd ? p.from + r.argLength : rangeEnd;
  p.cut = p.from < p.to ? static_cast<size_t>(p.to - p.from) : 0;
  p.numeric = r.numeric;
  p.ped = rules.file == DbFile::Ped;
  p.caseBlind = r.caseBlind == "Y";
  p.childMode = r.numeric && rules.file == DbFile::Grp && r.start == 234;
  p.test = testOf(r.test);
  p.firstDecides = !r.numeric && p.cut > 0 && !r.argument.empty();
  const auto first = static_cast<unsigned char>(p.firstDecides ? r.argument[0] : 0);
  for (unsigned c = 0; p.firstDecides && c < 256; ++c) {
    unsigned folded = p.caseBlind && c - 'a' < 26u ? c - 32 : c;
    p.firstByte[c] = folded == first                             ? kFirstUndecided
                     : orderMatches(folded < first ? -1 : 1, p.test) ? kFirstMatches
                                                                   : kFirstFails;
  }
  p.textTail = r.test == "EQ" ? " <<-- EQ" : " <<-- " + r.test + " " + r.argument;
  p.numberTail = "<<-- " + r.test + (r.test == "EQ" ? "" : numberField(r.number));
  return p;
}

// The outcome of one record: whether it matched and the number taken from
// it (numeric request).
struct Examined {
  bool matched = false;
  bool rewriteAtRow24 = false;
  int16_t found = 0;
};

struct Links {
  int16_t ped = 0, grp = 0, adr = 0;
};

Links linksOf(const uint8_t* rec, DbFile file, int16_t self) {
  // Each match carries the person, group and address it belongs to, so that
  // a later search of another file can run over the same selection.
  switch (file) {
    case DbFile::Ped: return {self, fieldInt16(rec, 177), fieldInt16(rec, 179)};
    case DbFile::Grp: return {fieldInt16(rec, 230), self, fieldInt16(rec, 232)};
    case DbFile::Adr: return {fieldInt16(rec, 226), fieldInt16(rec, 228), self};
  }
  return {};
}

// The names of a person, or the blanks that stand in their place.
void appendLead(std::string& shown, const ScanPlan& p, const uint8_t* rec, int blanks) {
  if (p.ped) shown.append(reinterpret_cast<const char*>(rec + 8), 36);
  else shown.append(static_cast<size_t>(blanks), ' ');
}

// The bytes compared, case-blind ones in capitals; the record is not changed.
std::string_view comparedText(const ScanPlan& p, const uint8_t* rec, char* cut) {
  copyShort(cut, reinterpret_cast<const char*>(rec) + p.from, p.cut);
  if (p.caseBlind)
    for (size_t i = 0; i < p.cut; ++i)
      if (cut[i] >= 'a' && cut[i] <= 'z') cut[i] = static_cast<char>(cut[i] - 32);
  return {cut, p.cut};
}

// Inline in the stretch loops, whose records are mostly this test alone.
template <bool kFold>
[[gnu::always_inline]] inline bool textMatchesAt(const ScanPlan& p, const std::string& argument, const uint8_t* rec) {
  return orderMatches(textOrder<kFold>(rec + p.from, p.cut, argument), p.test);
}

// The number test of a record whose cut holds its two bytes; `found` is
// the number taken, and for the children the one the table names. Inline
// in the stretch loop, whose test is taken from the plan once before it, so
// that the test and the number found stay in registers.
[[gnu::always_inline]] inline bool numberTestAt(int from, bool children, Test test, int16_t number,
                                                const uint8_t* rec, int16_t& found) {
  found = fieldInt16(rec, from + 1);
  if (children) return childrenMatch(rec + 233, number, test, found);
  return orderMatches(orderOf(found, number), test);
}

// The same test as the plan asks it.
bool numberMatchesAt(const ScanPlan& p, int16_t number, const uint8_t* rec, int16_t& found) {
  return numberTestAt(p.from, p.childMode, p.test, number, rec, found);
}

// Tests the record.
Examined examine(Module& m, const ScanPlan& p, const uint8_t* rec) {
  const SearchRequest& r = m.search;
  Examined e;
  if (!p.numeric) {
    e.matched = p.caseBlind ? textMatchesAt<true>(p, r.argument, rec) : textMatchesAt<false>(p, r.argument, rec);
    return e;
  }
  e.rewriteAtRow24 = p.childMode;
  if (p.cut >= 2) {
    e.matched = numberMatchesAt(p, r.number, rec, e.found);
    return e;
  }
  reportFailure(m, Step::SearchNumberTake, kErrReadPastEnd);
  e.matched = orderMatches(orderOf(e.found, r.number), p.test);
  return e;
}

// The line of a match, after the record number.
void appendMatchLine(std::string& shown, const ScanPlan& p, const uint8_t* rec, const Examined& e) {
  if (!p.numeric) {
    char cut[kGrpLength];
    appendLead(shown, p, rec, 28);
    shown += ' ';
    shown += comparedText(p, rec, cut);
    shown += p.textTail;
    return;
  }
  if (p.childMode) {
    shown.append(28, ' ');
    if (p.test == Test::Ne) shown += "all 20 are";
    else appendNumberText(shown, e.found);
  } else {
    appendLead(shown, p, rec, 28);
    appendNumberText(shown, e.found);
  }
  shown += p.numberTail;
}

// The running line of the records that did not match. Each overwrites the
// one before from column 1, so the row shows, column by column, the last
// line that reached it: the lines are laid over each other here and the
// row gets them only when something is to look at it or write after them
// (a match, a reminder, the end, a look at the keyboard that may show the
// screen). Lines that would reach the last column, and so wrap, go to the
// screen at once. A line that covers one before it whole leaves nothing of
// it: so of the lines of each length only the last is noted, and they are
// laid in, in their order, when the line is shown or the record's bytes go
// (the next read). The lines of an alphabetic request are all alike long;
// a number's take 3 to 7 columns after the record number.
struct RunningLine {
  char text[kCols];
  size_t held = 0;  // columns laid over since the row last got them
  long recordNo = 0;
  const uint8_t* pending = nullptr;  // the record whose compared bytes end the line
  // The last number of each text length (index), and when it came (0: none
  // since the line was last laid in).
  int16_t numberOfSize[8] = {};
  unsigned long numberOrder[8] = {};
  unsigned long numbers = 0;
};

constexpr size_t kNumberColumns = 6;  // the record number right-aligned in five, a blank

// Writes the record number right-aligned in five columns and a blank;
// returns the number of characters.
size_t writeRecordNumber(char* at, long recordNo) {
  char buf[24];
  char* const end = buf + sizeof buf;
  char* digits = decimalDigits(recordNo, end - 1);
  end[-1] = ' ';
  while (end - digits < static_cast<long>(kNumberColumns)) *--digits = ' ';
  auto size = static_cast<size_t>(end - digits);
  copyShort(at, digits, size);
  return size;
}

// The number found as a record that did not match shows it, the sign or a
// blank, the digits and a blank; returns the number of characters.
size_t writeNumberText(char* at, int16_t found) {
  char buf[24];
  char* const end = buf + sizeof buf;
  char* digits = decimalDigits(found, end - 1);
  end[-1] = ' ';
  if (found >= 0) *--digits = ' ';
  copyShort(at, digits, static_cast<size_t>(end - digits));
  return static_cast<size_t>(end - digits);
}

size_t numberTextSize(int16_t found) {
  // Counted without branches: the numbers of the records passed over change
  // their length from one record to the next.
  int v = found < 0 ? -found : found;
  return size_t{3} + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000);
}

// What a record that did not match leaves after its number: what was
// compared, or the number found; returns the number of characters.
size_t writeRunningText(char* at, const ScanPlan& p, const uint8_t* rec, const Examined& e) {
  if (!p.numeric) return comparedText(p, rec, at).size();
  return writeNumberText(at, e.found);
}

// Lays the noted line's text into the line.
void settleRunningLine(const ScanPlan& p, RunningLine& line) {
  if (line.pending) comparedText(p, line.pending, line.text + kNumberColumns);
  line.pending = nullptr;
  for (;;) {
    size_t first = 0;  // the length whose number came first of those left
    for (size_t size = 3; size < 8; ++size)
      if (line.numberOrder[size] && (!first || line.numberOrder[size] < line.numberOrder[first])) first = size;
    if (!first) break;
    writeNumberText(line.text + kNumberColumns, line.numberOfSize[first]);
    line.numberOrder[first] = 0;
  }
}

// Puts what the running line holds back on the row, the cursor at its
// start as after each line.
void showRunningLine(Module& m, const ScanPlan& p, RunningLine& line) {
  if (line.held == 0) return;
  settleRunningLine(p, line);
  writeRecordNumber(line.text, line.recordNo);
  print(m, std::string_view(line.text, line.held));
  locate(m, cursorRow(m), 1);
  line.held = 0;
}

// The longest text after the number: held back only when the whole line
// stays inside the row.
bool runningLineFits(const ScanPlan& p) {
  size_t longest = p.numeric ? 7 : p.cut;
  // A number taken from fewer than two bytes is a failure reported at every
  // record, whose screens must find the line in place.
  if (p.numeric && p.cut < 2) return false;
  return kNumberColumns + longest < static_cast<size_t>(kCols);
}

// The number a record that did not match leaves, laid over the line; the
// count of numbers and the line's length where the caller keeps them.
[[gnu::always_inline]] inline void holdNumberAt(RunningLine& line, int16_t found, unsigned long& numbers,
                                                size_t& held) {
  size_t size = numberTextSize(found);
  line.numberOfSize[size] = found;
  line.numberOrder[size] = ++numbers;
  if (kNumberColumns + size > held) held = kNumberColumns + size;
}

void holdNumber(RunningLine& line, int16_t found) { holdNumberAt(line, found, line.numbers, line.held); }

void runningLine(Module& m, const ScanPlan& p, RunningLine& line, bool holds, long recordNo,
                 const uint8_t* rec, const Examined& e) {
  if (holds && (line.held > 0 || cursorCol(m) == 1)) {
    line.recordNo = recordNo;
    if (!p.numeric) {
      line.pending = rec;
      line.held = kNumberColumns + p.cut;
      return;
    }
    holdNumber(line, e.found);
    return;
  }
  char text[kGrpLength + 32];
  size_t size = writeRecordNumber(text, recordNo);
  size += writeRunningText(text + size, p, rec, e);
  print(m, std::string_view(text, size));
  locate(m, cursorRow(m), 1);
}

// Records the file holds on disk, a last partial record included.
long recordsOnDisk(const RecordFile& f) {
  struct stat st;
  if (f.fd < 0 || f.length <= 0 || ::fstat(f.fd, &st) != 0) return 0;
  return (static_cast<long>(st.st_size) + f.length - 1) / f.length;
}

const RecordFile& openFile(const Module& m, DbFile file) {
  return file == DbFile::Grp ? m.db.grp : file == DbFile::Adr ? m.db.adr : m.db.ped;
}

// Where the scan takes its records: record n, and, in a scan of all
// records, the records after it that its block holds, taken without asking.
struct ScanReader {
  RecordFile* file = nullptr;
  DbFile which = DbFile::Ped;
  const uint8_t* next = nullptr;
  long run = 0;  // records at `next` and on, whole
  bool quiet = false;  // looks at the keyboard left out (looksFindNothing)
};

// Record n, where its block holds it, without its copy into the buffer. A
// read that fails is reported with the screen as it stands after the last
// record, through the read that reports.
const uint8_t* readForScan(Module& m, const ScanPlan& p, RunningLine& line, ScanReader& in, long n,
                           bool onward) {
  settleRunningLine(p, line);
  in.run = 0;
  const uint8_t* rec = nullptr;
  if (!onward) {
    if ((rec = recordInRecentBlock(*in.file, n))) return rec;
    if (viewRecord(m, in.which, n, rec) == 0) return rec;
  } else if (recordScanView(*in.file, n, recordBuffer(m, in.which), rec, in.run,
                            kSearchScanBlockTimes) == 0) {
    in.next = rec + in.file->length;
    return rec;
  }
  in.run = 0;
  showRunningLine(m, p, line);
  readRecord(m, in.which, n);
  // Its report may have read keys.
  in.quiet = m.console().looksFindNothing();
  return recordBuffer(m, in.which);
}

// The next record of a scan of all records.
const uint8_t* readOnward(Module& m, const ScanPlan& p, RunningLine& line, ScanReader& in, long n) {
  if (in.run > 0) {
    const uint8_t* rec = in.next;
    in.next += in.file->length;
    --in.run;
    return rec;
  }
  return readForScan(m, p, line, in, n, true);
}

bool reminderAfter(long readCount) {
  return readCount == 30 || readCount == 200 || readCount == 500 || readCount == 1000;
}

// The records before which a stretch of records passed over stops: the
// next one after which a reminder comes.
long nextReminder(long readCount) {
  for (long at : {30L, 200L, 500L, 1000L})
    if (at > readCount) return at;
  return 0;
}

// The stretches pass the records that are empty or do not match, up to
// `limit`, as the loop passes them: an empty record inside the file is
// passed with no test and leaves the running line as it was.
template <bool kFold>
long textStretch(const ScanPlan& p, const std::string& argument, const uint8_t* rec, long limit,
                 size_t length) {
  long k = 0;
  if (p.firstDecides) {
    for (; k < limit; ++k, rec += length) {
      if (recordIsEmpty(rec)) continue;
      uint8_t first = p.firstByte[rec[p.from]];
      if (first == kFirstFails) continue;
      if (first == kFirstMatches || textMatchesAt<kFold>(p, argument, rec)) break;
    }
    return k;
  }
  for (; k < limit; ++k, rec += length)
    if (!recordIsEmpty(rec) && textMatchesAt<kFold>(p, argument, rec)) break;
  return k;
}

long numberStretch(const ScanPlan& p, int16_t number, RunningLine& line, const uint8_t* rec, long limit,
                   size_t length) {
  // The test and the line's counts in registers for the loop.
  const int from = p.from;
  const bool children = p.childMode;
  const Test test = p.test;
  unsigned long numbers = line.numbers;
  size_t held = line.held;
  long k = 0;
  for (; k < limit; ++k, rec += length) {
    if (recordIsEmpty(rec)) continue;
    int16_t found = 0;
    if (numberTestAt(from, children, test, number, rec, found)) break;
    holdNumberAt(line, found, numbers, held);
  }
  line.numbers = numbers;
  line.held = held;
  return k;
}

// The index of the last of the first k records that is not empty; -1
// where all are.
long lastFilled(const uint8_t* first, long k, size_t length) {
  while (--k >= 0 && recordIsEmpty(first + static_cast<size_t>(k) * length)) {
  }
  return k;
}

// In a scan of all records with the keyboard left out: the records next in
// the block that are empty or no matches, up to the one after which a
// reminder comes or the scan ends, all passed over at once, as the loop
// would pass them one by one, the running line taking them as it goes.
// None past the `onDisk` records the file held when the scan began: the loop
// ends the scan at an empty one there. Returns how many.
long passUnmatched(const Module& m, const ScanPlan& p, RunningLine& line, ScanReader& in,
                   long readCount, long fileRecords, long onDisk) {
  long limit = std::min({in.run, fileRecords - readCount - 1, onDisk - readCount - 1});
  if (long reminder = nextReminder(readCount); reminder > 0 && reminder - readCount - 1 < limit)
    limit = reminder - readCount - 1;
  if (limit <= 0) return 0;
  auto length = static_cast<size_t>(in.file->length);
  const std::string& argument = m.search.argument;
  const uint8_t* first = in.next;
  long k = p.numeric    ? numberStretch(p, m.search.number, line, first, limit, length)
           : p.caseBlind ? textStretch<true>(p, argument, first, limit, length)
                         : textStretch<false>(p, argument, first, limit, length);
  if (k == 0) return 0;
  in.next += static_cast<size_t>(k) * length;
  in.run -= k;
  long last = lastFilled(first, k, length);
  if (last < 0) return k;
  if (!p.numeric) {
    line.pending = first + static_cast<size_t>(last) * length;
    line.held = kNumberColumns + p.cut;
  }
  line.recordNo = readCount + last + 1;
  return k;
}

}  // namespace

void runScan(Module& m) {
  const SearchRequest& r = m.search;
  SearchArray& a = m.arr;
  const ScanRules& rules = scanRules(r.file);
  bool arrayScan = r.useArray == "Y" && a.kind != ArrayKind::None;
  // The scan overwrites the array while it reads it: the entries to visit
  // are fixed before it starts.
  long usable = usableCount(a, a.kind);
  long fileRecords = recordCount(m, rules.file);
  long onDisk = recordsOnDisk(openFile(m, rules.file));
  const ScanPlan plan = planScan(r, rules);
  const uint8_t* rec = recordBuffer(m, rules.file);  // the record last read
  ScanReader in{&recordFile(m, rules.file), rules.file};
  std::string shown;  // the line of a match, reused
  shown.reserve(512);
  RunningLine line;
  const bool holds = runningLineFits(plan);

  beginResults(a);
  long readCount = 0;
  newLine(m);
  printLine(m, rules.heading);
  pauseReminder(m);
  emptyLine(m);
  printLine(m, testLine(r.test));
  emptyLine(m);
  flushScreen(m);
  in.quiet = m.console().looksFindNothing();

  // The records that ask for nothing but a place in the running line.
  const bool stretches = !arrayScan && holds;
  for (;;) {
    if (stretches && in.quiet && in.run > 0 && (line.held > 0 || cursorCol(m) == 1))
      readCount += passUnmatched(m, plan, line, in, readCount, fileRecords, onDisk);
    ++readCount;
    long recordNo = readCount;
    bool skipped = false;
    if (arrayScan) {
      if (readCount > kMaxEntries || readCount > fileRecords) break;
      recordNo = entryNumber(a, static_cast<int>(readCount), rules.kind);
      skipped = recordNo < 1;
      if (!skipped) rec = readForScan(m, plan, line, in, recordNo, false);
    } else {
      // Records that were never written read as zero bytes: past the end of
      // the file they end the scan; inside it there is nothing to compare.
      rec = readOnward(m, plan, line, in, recordNo);
      if (recordIsEmpty(rec)) {
        if (readCount > onDisk) break;
        skipped = true;
      }
    }
    if (!skipped) {
      Examined e = examine(m, plan, rec);
      if (e.matched) {
        showRunningLine(m, plan, line);
        shown.clear();
        appendRightAligned(shown, recordNo, 5);
        shown += ' ';
        if (e.rewriteAtRow24) {
          print(m, shown);
          locate(m, 24, 1);
          shown.clear();
          appendRightAligned(shown, readCount, 5);
          shown += ' ';
        }
        appendMatchLine(shown, plan, rec, e);
        print(m, shown);
        newLine(m);
        Links links = linksOf(rec, rules.file, static_cast<int16_t>(recordNo));
        addMatch(a, links.ped, links.grp, links.adr);
      } else {
        runningLine(m, plan, line, holds, recordNo, rec, e);
      }
      if (reminderAfter(readCount)) {
        showRunningLine(m, plan, line);
        newLine(m);
        newLine(m);
        pauseReminder(m);
        emptyLine(m);
      }
      if (a.count >= kMaxEntries) break;
      if (!in.quiet) {
        if (m.console().backend->pollMayShow()) showRunningLine(m, plan, line);
        if (m.console().escTyped()) break;
        in.quiet = m.console().looksFindNothing();
      }
    }
    if (readCount >= (arrayScan ? usable : fileRecords)) break;
  }
  showRunningLine(m, plan, line);
  keepInBuffer(m, rules.file, rec);

  newLine(m);
  newLine(m);
  printLine(m, "Number of records read                 " + numberField(readCount));
  printLine(m, "Number of successful matches           " + numberField(a.count));
  emptyLine(m);
  lineInputWait(m, rules.closing);
  endSearch(a, rules.kind);
}

}  // namespace klg
