// The scan of one confirmed search request.
#include <sys/stat.h>

#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "platform/errors.h"
#include "search/search.h"
#include "selection/search_array.h"

namespace klg {

bool textMatches(const std::string& compared, const std::string& argument,
                 const std::string& test) {
  int order = compared.compare(argument);  // by character code, shorter first
  if (test == "LT") return order < 0;
  if (test == "GT") return order > 0;
  if (test == "NE") return order != 0;
  return order == 0;
}

bool numberMatches(int16_t found, int16_t number, const std::string& test) {
  if (test == "LT") return found < number;
  if (test == "GT") return found > number;
  if (test == "NE") return found != number;
  return found == number;
}

bool childrenMatch(const int16_t (&children)[20], int16_t number, const std::string& test,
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

// The match lines and the links of one record.
struct Examined {
  bool matched = false;
  std::string matchLine;   // after the record number
  std::string shownOtherwise;
  bool rewriteAtRow24 = false;
  int16_t ped = 0, grp = 0, adr = 0;
};

Examined examine(Module& m, const ScanRules& rules, long recordNo) {
  const SearchRequest& r = m.search;
  const uint8_t* rec = recordBuffer(m, rules.file);
  Examined e;
  auto self = static_cast<int16_t>(recordNo);
  // Each match carries the person, group and address it belongs to, so that
  // a later search of another file can run over the same selection.
  switch (rules.file) {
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
  // A GRP record is searched as two texts, its first 229 bytes and its
  // numeric tail from byte 224, so a text comparison stops at byte 229.
  int rangeEnd = recordLength(rules.file);
  if (rules.file == DbFile::Grp && r.start < 224) rangeEnd = 229;
  int from = r.start - 1;
  int to = from + r.argLength < rangeEnd ? from + r.argLength : rangeEnd;
  std::string compared;
  if (from < to)
    compared.assign(reinterpret_cast<const char*>(rec + from), static_cast<size_t>(to - from));
  bool ped = rules.file == DbFile::Ped;
  std::string names = ped ? fieldText(rec, 9, 36) : std::string();

  if (!r.numeric) {
    if (r.caseBlind == "Y")
      for (char& c : compared)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    e.matched = textMatches(compared, r.argument, r.test);
    std::string matchText = (ped ? names + " " : std::string(29, ' ')) + compared;
    e.matchLine = matchText + (r.test == "EQ" ? " <<-- EQ" : " <<-- " + r.test + " " + r.argument);
    e.shownOtherwise = compared;
    return e;
  }

  int16_t found = 0;
  if (compared.size() >= 2) {
    found = fieldInt16(reinterpret_cast<const uint8_t*>(compared.data()), 1);
  } else {
    reportFailure(m, Step::SearchNumberTake, kErrReadPastEnd);
  }
  std::string tail = "<<-- " + r.test + (r.test == "EQ" ? "" : numberField(r.number));
  bool childMode = rules.file == DbFile::Grp && r.start == 234;
  if (!childMode) {
    e.matched = numberMatches(found, r.number, r.test);
    e.matchLine = (ped ? names : std::string(28, ' ')) + numberText(found) + tail;
    e.shownOtherwise = numberField(found);
    return e;
  }
  int16_t children[20];
  for (int k = 0; k < 20; ++k) children[k] = fieldInt16(rec, 234 + 2 * k);
  e.matched = childrenMatch(children, r.number, r.test, found);
  e.rewriteAtRow24 = true;
  std::string shown = r.test == "NE" ? std::string("all 20 are") : numberText(found);
  e.matchLine = std::string(28, ' ') + shown + tail;
  e.shownOtherwise = numberField(found);
  return e;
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
  const uint8_t* rec = recordBuffer(m, rules.file);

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
      if (!skipped) readRecord(m, rules.file, recordNo);
    } else {
      // Records that were never written read as zero bytes: past the end of
      // the file they end the scan; inside it there is nothing to compare.
      readRecord(m, rules.file, recordNo);
      if (recordIsEmpty(rec)) {
        if (readCount > onDisk) break;
        skipped = true;
      }
    }
    if (!skipped) {
      print(m, rightAligned(recordNo, 5) + " ");
      Examined e = examine(m, rules, recordNo);
      if (e.matched) {
        if (e.rewriteAtRow24) {
          locate(m, 24, 1);
          print(m, rightAligned(readCount, 5) + " ");
        }
        print(m, e.matchLine);
        newLine(m);
        addMatch(a, e.ped, e.grp, e.adr);
      } else {
        print(m, e.shownOtherwise);
        locate(m, cursorRow(m), 1);
      }
      if (reminderAfter(readCount)) {
        newLine(m);
        newLine(m);
        pauseReminder(m);
        emptyLine(m);
      }
      if (a.count >= kMaxEntries) break;
      auto key = m.console().poll();
      if (key && !key->extended() && key->ch == 27) break;
    }
    if (readCount >= (arrayScan ? usable : fileRecords)) break;
  }

  newLine(m);
  newLine(m);
  printLine(m, "Number of records read                 " + numberField(readCount));
  printLine(m, "Number of successful matches           " + numberField(a.count));
  emptyLine(m);
  lineInputWait(m, rules.closing);
  endSearch(a, rules.kind);
}

}  // namespace klg
