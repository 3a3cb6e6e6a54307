// The scan of one confirmed search request.
#include <sys/stat.h>

#include <cstring>
#include <string_view>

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

}  // namespace

bool textMatches(std::string_view compared, std::string_view argument, std::string_view test) {
  return orderMatches(compared.compare(argument), testOf(test));  // by character code, shorter first
}

bool numberMatches(int16_t found, int16_t number, std::string_view test) {
  return orderMatches(orderOf(found, number), testOf(test));
}

bool childrenMatch(const int16_t (&children)[20], int16_t number, std::string_view test,
                   int16_t& found) {
  // A child number below 1 is an empty place: it never counts as a child
  // for LT and NE.
  if (test == "LT") {
    for (int16_t child : children) {
      if (child >= number) continue;
      found = child;
      if (child >= 1) return true;
    }
    return false;
  }
  if (test == "NE") {
    for (int16_t child : children) {
      if (child == number && child >= 1) {
        found = child;
        return false;
      }
    }
    return true;
  }
  bool greater = test == "GT";
  for (int16_t child : children) {
    if (greater ? child > number : child == number) {
      found = child;
      return true;
    }
  }
  return false;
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

// What a scan works out once: where to cut, how to test and the ends of
// its match lines.
struct ScanPlan {
  const ScanRules* rules = nullptr;
  int from = 0, to = 0;  // the bytes cut for comparison, 0-based, to exclusive
  bool ped = false, caseBlind = false, childMode = false;
  Test test = Test::Eq;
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
  p.ped = rules.file == DbFile::Ped;
  p.caseBlind = r.caseBlind == "Y";
  p.childMode = r.numeric && rules.file == DbFile::Grp && r.start == 234;
  p.test = testOf(r.test);
  p.textTail = r.test == "EQ" ? " <<-- EQ" : " <<-- " + r.test + " " + r.argument;
  p.numberTail = "<<-- " + r.test + (r.test == "EQ" ? "" : numberField(r.number));
  return p;
}

// The outcome of one record: whether it matched, the links a match stores,
// and what was compared or taken as a number.
struct Examined {
  bool matched = false;
  bool rewriteAtRow24 = false;
  int16_t ped = 0, grp = 0, adr = 0;
  std::string_view compared;  // alphabetic request
  int16_t found = 0;          // numeric request
};

void noteLinks(const uint8_t* rec, DbFile file, int16_t self, Examined& e) {
  // Each match carries the person, group and address it belongs to, so that
  // a later search of another file can run over the same selection.
  switch (file) {
    case DbFile::Ped:
      e.ped = self;
      e.grp = fieldInt16(rec, 177);
      e.adr = fieldInt16(rec, 179);
      break;
    case DbFile::Grp:
      e.ped = fieldInt16(rec, 230);
      e.grp = self;
      e.adr = fieldInt16(rec, 232);
      break;
    case DbFile::Adr:
      e.ped = fieldInt16(rec, 226);
      e.grp = fieldInt16(rec, 228);
      e.adr = self;
      break;
  }
}

// The names of a person, or the blanks that stand in their place.
void appendLead(std::string& shown, const ScanPlan& p, const uint8_t* rec, int blanks) {
  if (p.ped) shown.append(reinterpret_cast<const char*>(rec + 8), 36);
  else shown.append(static_cast<size_t>(blanks), ' ');
}

// Tests the record; `cut` receives the bytes compared.
Examined examine(Module& m, const ScanPlan& p, const uint8_t* rec, long recordNo, char* cut) {
  const SearchRequest& r = m.search;
  Examined e;
  noteLinks(rec, p.rules->file, static_cast<int16_t>(recordNo), e);
  size_t cutLength = p.from < p.to ? static_cast<size_t>(p.to - p.from) : 0;
  copyShort(cut, reinterpret_cast<const char*>(rec) + p.from, cutLength);
  e.compared = std::string_view(cut, cutLength);

  if (!r.numeric) {
    if (p.caseBlind)
      for (size_t i = 0; i < cutLength; ++i)
        if (cut[i] >= 'a' && cut[i] <= 'z') cut[i] = static_cast<char>(cut[i] - 32);
    e.matched = orderMatches(e.compared.compare(r.argument), p.test);
    return e;
  }
  if (cutLength >= 2) {
    e.found = fieldInt16(reinterpret_cast<const uint8_t*>(cut), 1);
  } else {
    reportFailure(m, Step::SearchNumberTake, kErrReadPastEnd);
  }
  if (!p.childMode) {
    e.matched = orderMatches(orderOf(e.found, r.number), p.test);
  } else {
    int16_t children[20];
    for (int k = 0; k < 20; ++k) children[k] = fieldInt16(rec, 234 + 2 * k);
    e.matched = childrenMatch(children, r.number, r.test, e.found);
    e.rewriteAtRow24 = true;
  }
  return e;
}

// The line of a match, after the record number.
void appendMatchLine(std::string& shown, const Module& m, const ScanPlan& p, const uint8_t* rec,
                     const Examined& e) {
  if (!m.search.numeric) {
    appendLead(shown, p, rec, 28);
    shown += ' ';
    shown += e.compared;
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
// screen at once.
struct RunningLine {
  char text[kCols];
  size_t held = 0;  // columns laid over since the row last got them
  long recordNo = 0;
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

// What a record that did not match leaves after its number: what was
// compared, or the number found; returns the number of characters.
size_t writeRunningText(char* at, const Module& m, const Examined& e) {
  if (!m.search.numeric) {
    copyShort(at, e.compared.data(), e.compared.size());
    return e.compared.size();
  }
  char buf[24];
  char* const end = buf + sizeof buf;
  char* digits = decimalDigits(e.found, end - 1);
  end[-1] = ' ';
  if (e.found >= 0) *--digits = ' ';
  copyShort(at, digits, static_cast<size_t>(end - digits));
  return static_cast<size_t>(end - digits);
}

// Puts what the running line holds back on the row, the cursor at its
// start as after each line.
void showRunningLine(Module& m, RunningLine& line) {
  if (line.held == 0) return;
  writeRecordNumber(line.text, line.recordNo);
  print(m, std::string_view(line.text, line.held));
  locate(m, cursorRow(m), 1);
  line.held = 0;
}

// The longest text after the number: held back only when the whole line
// stays inside the row.
bool runningLineFits(const Module& m, const ScanPlan& p) {
  size_t cut = static_cast<size_t>(p.to > p.from ? p.to - p.from : 0);
  size_t longest = m.search.numeric ? 7 : cut;
  // A number taken from fewer than two bytes is a failure reported at every
  // record, whose screens must find the line in place.
  if (m.search.numeric && cut < 2) return false;
  return kNumberColumns + longest < static_cast<size_t>(kCols);
}

void runningLine(Module& m, RunningLine& line, bool holds, long recordNo, const Examined& e) {
  if (holds && (line.held > 0 || cursorCol(m) == 1)) {
    line.recordNo = recordNo;
    size_t size = kNumberColumns + writeRunningText(line.text + kNumberColumns, m, e);
    if (size > line.held) line.held = size;
    return;
  }
  char text[kGrpLength + 32];
  size_t size = writeRecordNumber(text, recordNo);
  size += writeRunningText(text + size, m, e);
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

// Record n, where its block holds it, without its copy into the buffer. A
// read that fails is reported with the screen as it stands after the last
// record, through the read that reports.
const uint8_t* readForScan(Module& m, RunningLine& line, RecordFile& held, DbFile file, long n) {
  if (const uint8_t* rec = recordInRecentBlock(held, n)) return rec;
  const uint8_t* rec = nullptr;
  if (viewRecord(m, file, n, rec) == 0) return rec;
  showRunningLine(m, line);
  readRecord(m, file, n);
  return recordBuffer(m, file);
}

bool reminderAfter(long readCount) {
  return readCount == 30 || readCount == 200 || readCount == 500 || readCount == 1000;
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
  RecordFile& held = recordFile(m, rules.file);
  std::string shown;  // the line of a match, reused
  shown.reserve(512);
  char cut[kGrpLength];  // the bytes compared
  RunningLine line;
  const bool holds = runningLineFits(m, plan);

  beginResults(a);
  long readCount = 0;
  newLine(m);
  printLine(m, rules.heading);
  pauseReminder(m);
  emptyLine(m);
  printLine(m, testLine(r.test));
  emptyLine(m);
  flushScreen(m);

  for (;;) {
    ++readCount;
    long recordNo = readCount;
    bool skipped = false;
    if (arrayScan) {
      if (readCount > kMaxEntries || readCount > fileRecords) break;
      recordNo = entryNumber(a, static_cast<int>(readCount), rules.kind);
      skipped = recordNo < 1;
      if (!skipped) rec = readForScan(m, line, held, rules.file, recordNo);
    } else {
      // Records that were never written read as zero bytes: past the end of
      // the file they end the scan; inside it there is nothing to compare.
      rec = readForScan(m, line, held, rules.file, recordNo);
      if (recordIsEmpty(rec)) {
        if (readCount > onDisk) break;
        skipped = true;
      }
    }
    if (!skipped) {
      Examined e = examine(m, plan, rec, recordNo, cut);
      if (e.matched) {
        showRunningLine(m, line);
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
        appendMatchLine(shown, m, plan, rec, e);
        print(m, shown);
        newLine(m);
        addMatch(a, e.ped, e.grp, e.adr);
      } else {
        runningLine(m, line, holds, recordNo, e);
      }
      if (reminderAfter(readCount)) {
        showRunningLine(m, line);
        newLine(m);
        newLine(m);
        pauseReminder(m);
        emptyLine(m);
      }
      if (a.count >= kMaxEntries) break;
      if (m.console().backend->pollMayShow()) showRunningLine(m, line);
      auto key = m.console().poll();
      if (key && !key->extended() && key->ch == 27) break;
    }
    if (readCount >= (arrayScan ? usable : fileRecords)) break;
  }
  showRunningLine(m, line);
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
