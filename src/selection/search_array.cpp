/*
 * Keeps the current selection of record numbers, fills it from a search or from the .SUR and .ARR
 * files, and writes its PED column back to .ARR. A search calls beginResults, then addMatch for
 * its hits, then endSearch, which makes the result usable by setting the kind and the three column
 * counts. A load goes through offerLoad, which tries .SUR first and .ARR second, and finishLoad
 * does the publishing. Entries run from 1 to count, with entry 0 kept as an all-zero sentinel.
 */
#include "selection/search_array.h"

#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {

// Also zeroes the entries, the kind and the column counts, unlike beginResults, which only rewinds
// count.
void arrayClear(SearchArray& a) { a = SearchArray{}; }

// Old entries, kind and column counts stay until addMatch and endSearch overwrite them, so
// endSearch must follow even a search without hits.
void beginResults(SearchArray& a) { a.count = 0; }

void addMatch(SearchArray& a, int16_t ped, int16_t grp, int16_t adr) {
  // A match beyond entry 2000 is dropped without a message.
  if (a.count >= kMaxEntries) return;
  // Raised before the store because entries start at 1; the array has one element more than
  // kMaxEntries, so index 2000 is valid.
  ++a.count;
  a.entry[a.count] = {ped, grp, adr};
}

// Search results carry all three numbers, so every column gets the same count and pedOnly is
// lifted.
void endSearch(SearchArray& a, ArrayKind file) {
  a.pedCount = a.grpCount = a.adrCount = a.count;
  a.kind = file;
  a.pedOnly = false;
}

int16_t usableCount(const SearchArray& a, ArrayKind kind) {
  switch (kind) {
    case ArrayKind::Ped: return a.pedCount;
    case ArrayKind::Grp: return a.grpCount;
    case ArrayKind::Adr: return a.adrCount;
    case ArrayKind::None: break;
  }
  return 0;
}

// The index is not checked: i must lie between 0 and kMaxEntries, and entry 0 gives 0 in each
// column.
int16_t entryNumber(const SearchArray& a, int i, ArrayKind column) {
  const ArrayEntry& e = a.entry[static_cast<size_t>(i)];
  switch (column) {
    case ArrayKind::Ped: return e.ped;
    case ArrayKind::Grp: return e.grp;
    case ArrayKind::Adr: return e.adr;
    case ArrayKind::None: break;
  }
  return 0;
}

bool surLineNumber(const std::string& record, int16_t& number) {
  // Offset 50 is character 51. The length test is needed because substr throws when the start lies
  // past the end of a shorter line.
  std::string field = record.size() > 50 ? record.substr(50, 5) : std::string();
  long value = readInteger(field);
  // On failure the caller's number is left as it was.
  if (!fitsInt16(value)) return false;
  number = static_cast<int16_t>(value);
  return true;
}

int arrLoadNext(RecordFile& file, SearchArray& a, bool& more) {
  more = false;
  if (a.count >= kMaxEntries) return 0;
  uint8_t bytes[kArrRecordLength] = {0, 0};
  // Record n of the file belongs to entry n. Since count moves only after a good read, a repeated
  // call after an error reads the same record again.
  int code = recordRead(file, a.count + 1, bytes);
  if (code != 0) return code;
  // Low byte first, as offerSave writes it: 0x2C, 0x01 gives 300. The cast makes 0xFFFF -1, which
  // ends the list below.
  int16_t value = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
  if (value < 1) return 0;
  ++a.count;
  a.entry[a.count].ped = value;
  // False once entry 2000 is filled, so the caller stops without another read.
  more = a.count < kMaxEntries;
  return 0;
}

namespace {

// The loader's own file, closed however the offer is left.
struct OwnFile {
  RecordFile file;
  OwnFile() = default;
  OwnFile(const OwnFile&) = delete;
  OwnFile& operator=(const OwnFile&) = delete;
  ~OwnFile() { recordClose(file); }
};

// Returns only with the file open, so callers can read from it without a further check; after a
// reported failure the open is tried again.
void openForReading(Module& m, const std::string& name, int length, RecordFile& file, Step step) {
  for (;;) {
    int code = recordOpenReadOnly(m.settings(), name, length, file);
    if (code == 0) return;
    reportFailure(m, step, code);
  }
}

void deleteAndTell(Module& m, const std::string& name, Step step) {
  for (;;) {
    int code = deleteFile(m.settings(), name);
    if (code == 0) break;
    if (reportFailure(m, step, code) == Outcome::Continue) break;
  }
  newLine(m);
  printLine(m, name + " deleted...");
  pause(m);
}

// Build loads from .SUR, ArrOffer moves on to the .ARR screen, and Again, the answer N to the
// delete question, shows the .SUR screen once more.
enum class SurAnswer { Build, ArrOffer, Again };

// The .SUR screen and its delete confirmation.
SurAnswer surOffer(Module& m) {
  const std::string& db = databaseName(m);
  for (;;) {
    cls(m);
    printLine(m, "Press L to build ARRAY from existing " + db + ".SUR file, OR ..");
    print(m, "Press D to delete " + db + ".SUR, <Esc> to Ignore " + db + ".SUR ");
    keyEntry(m, 1);
    newLine(m);
    if (lastKeyIsEsc(m)) return SurAnswer::ArrOffer;
    if (m.key.entryText == "L") return SurAnswer::Build;
    if (m.key.entryText != "D") {
      beep(m);
      continue;
    }
    // Only Y or N leaves this loop; any other answer asks the question again.
    for (;;) {
      beep(m);
      print(m, "Are you sure? (Y/N) ");
      keyEntry(m, 1);
      newLine(m);
      if (m.key.entryText == "Y") {
        deleteAndTell(m, m.cfg.fileNames[kFileSur], Step::SurFileDelete);
        return SurAnswer::ArrOffer;
      }
      if (m.key.entryText == "N") return SurAnswer::Again;
      beep(m);
    }
  }
}

// Rebuilds the PED column from the index lines; neighbouring lines that
// name the same person give one entry.
void buildFromSur(Module& m) {
  SearchArray& a = m.arr;
  OwnFile own;
  openForReading(m, m.cfg.fileNames[kFileSur], kSurRecordLength, own.file, Step::SurFileOpen);
  a.count = 0;
  a.dupCount = 0;
  std::string record(kSurRecordLength, '\0');
  // dupCount is a 16-bit display count; a file of more duplicate lines than
  // it can count ends the build rather than wrapping the read position.
  while (a.count < kMaxEntries && a.dupCount < 32767) {
    // Accepted and duplicate lines together give the lines already read: with 3 entries and 1
    // duplicate the next line is 5.
    long n = static_cast<long>(a.dupCount) + a.count + 1;
    int code = recordRead(own.file, n, reinterpret_cast<uint8_t*>(record.data()));
    if (code != 0) {
      // Continue ends the build and keeps the entries so far. Otherwise the same line is read
      // again, since neither counter has moved.
      if (reportFailure(m, Step::SurRecordRead, code) == Outcome::Continue) break;
      continue;
    }
    uint8_t first = static_cast<uint8_t>(record[0]);
    // A first byte of 0 or 26 ends the index before the line is parsed.
    if (first == 0 || first == 26) break;
    int16_t number = 0;
    if (!surLineNumber(record, number)) {
      if (reportFailure(m, Step::SurRecordRead, kErrOverflow) == Outcome::Continue) break;
      continue;
    }
    // The number is stored first and taken back if it equals its predecessor: 12, 12, 15 gives
    // entries 12 and 15 with one duplicate. The first line is compared with the zero of entry 0.
    // Equal numbers that are not neighbours both stay.
    ++a.count;
    a.entry[a.count].ped = number;
    if (a.entry[a.count].ped == a.entry[a.count - 1].ped) {
      ++a.dupCount;
      --a.count;
    }
    locate(m, 25, 40);
    print(m, "Recs:" + numberField(a.dupCount + a.count) + ", Dups:" + numberField(a.dupCount));
  }
}

// The .ARR screen; true when the user asks for the load.
bool arrOffer(Module& m) {
  const std::string& name = m.cfg.fileNames[kFileArr];
  if (!fileExists(m.settings(), name)) {
    reportFailure(m, Step::ArrExistsAtLoadOffer, kErrFileNotFound);
    return false;
  }
  for (;;) {
    cls(m);
    print(m, "Press L to load " + databaseName(m) + ".ARR, D to delete it, <Esc> to Ignore it ");
    keyEntry(m, 1);
    newLine(m);
    if (lastKeyIsEsc(m)) return false;
    if (m.key.entryText == "D") {
      deleteAndTell(m, name, Step::ArrFileDelete);
      return false;
    }
    if (m.key.entryText == "L") return true;
    beep(m);
  }
}

void loadFromArr(Module& m) {
  SearchArray& a = m.arr;
  OwnFile own;
  openForReading(m, m.cfg.fileNames[kFileArr], kArrRecordLength, own.file, Step::ArrFileOpen);
  a.count = 0;
  for (bool more = true; more;) {
    int code = arrLoadNext(own.file, a, more);
    if (code != 0) {
      if (reportFailure(m, Step::ArrRecordRead, code) == Outcome::Continue) break;
      // arrLoadNext clears more before it reads, so it is set again here or a failed read would
      // end the load instead of being repeated.
      more = true;
    }
  }
}

void finishLoad(Module& m, bool fromSur) {
  SearchArray& a = m.arr;
  // A load without entries leaves the kind and the PED count as they were.
  if (a.count > 0) {
    a.kind = ArrayKind::Ped;
    a.pedCount = a.count;
    // The loaders write only the ped member, so the grp and adr members may still hold older
    // values and must not be used.
    a.pedOnly = true;
  }
  locate(m, 14, 1);
  if (!fileExists(m.settings(), m.cfg.pedName))
    reportFailure(m, Step::PedExistsAfterArrayLoad, kErrFileNotFound);
  if (fromSur) {
    newLine(m);
    print(m, "Array Loaded, Press <Enter> to Continue ");
    keyEntry(m, 1);
    newLine(m);
  }
}

}  // namespace

// A build from .SUR skips the .ARR offer. A missing, ignored or deleted .SUR leads on to it.
void offerLoad(Module& m) {
  for (;;) {
    cls(m);
    if (!fileExists(m.settings(), m.cfg.fileNames[kFileSur])) {
      reportFailure(m, Step::SurExistsAtLoadOffer, kErrFileNotFound);
      break;
    }
    SurAnswer answer = surOffer(m);
    if (answer == SurAnswer::Again) continue;
    if (answer == SurAnswer::Build) {
      buildFromSur(m);
      finishLoad(m, true);
      return;
    }
    break;
  }
  if (!arrOffer(m)) return;
  loadFromArr(m);
  finishLoad(m, false);
}

void offerSave(Module& m) {
  SearchArray& a = m.arr;
  if (a.kind == ArrayKind::None) return;
  const std::string& name = m.cfg.fileNames[kFileArr];
  cls(m);
  locate(m, 25, 35);
  print(m, "Search Array (" + numberField(a.count) + ")");
  locate(m, 1, 1);
  print(m, "Save " + name + "?, (<Enter>=No, Y=Yes) ");
  keyEntry(m, 1);
  // Any answer but Y leaves both the file and the array untouched.
  if (m.key.entryText != "Y") return;
  // Entries that name no person of the database are left out, so the
  // saved numbers stay consecutive.
  std::string bytes;
  for (int i = 1; i <= a.count; ++i) {
    locate(m, 25, 64);
    print(m, numberField(i));
    int16_t ped = a.entry[static_cast<size_t>(i)].ped;
    // The lower limit matters to the loader too: arrLoadNext takes a value below 1 as the end of
    // the list, so a saved 0 would hide everything after it.
    if (ped >= 1 && ped <= m.cfg.pedCount) {
      uint16_t v = static_cast<uint16_t>(ped);
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>(v >> 8);
    }
  }
  // The new file replaces the old one only when it is complete on disk.
  for (;;) {
    int code = writeFileReplacing(m.settings(), name, bytes);
    if (code == 0) break;
    // Giving up returns before the kind is cleared, so the array stays usable in memory.
    if (reportFailure(m, Step::ArrRecordWrite, code) == Outcome::Continue) return;
  }
  cls(m);
  // Once saved, the array counts as absent: a further offerSave returns at once, and a search no
  // longer offers it.
  a.kind = ArrayKind::None;
}

}  // namespace klg
