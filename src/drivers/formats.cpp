#include "drivers/formats.h"

#include <algorithm>
#include <cstring>

#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klg {
namespace {

struct DefaultFormat {
  const char* title;
  const char* codes;
};

// The seven formats of a new field-driver file; each code string has 90 characters.
const DefaultFormat kDefaults[7] = {
    {"ALL DATA  ",
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA   "},
    {"PED ONLY  ",
     "ACCCCCCCCCC         EEEEEE            EEDD           EEEEGGGF                       BBB   "},
    {"GRP ONLY  ",
     "A          CCCCCCCCC      DDDDDDDDDDDD    CCCCCCCCCCCCCCC    DDDDDD             CCCCBBB   "},
    {"ADR ONLY  ",
     "A                                                    DDDD          CCCCCC CCCCCC    BBB   "},
    {"GRP TYPE P",
     "A                         CCCCCCCC                                                  BBB   "},
    {"GRP TYPE C",
     "A                         CDE CED                                                   BBB   "},
    {"SAMPLE    ",
     "ACCCCCDE            CCCEEE CCCCDDDFFFF                                               BB   "},
};

std::string padTitle(const std::string& title) {
  std::string t = title.substr(0, 10);
  t.resize(10, ' ');
  return t;
}

std::string blankRecord() { return "UNASSIGNED" + std::string(90, ' ') + "\r\n"; }


// Formats in the file's bytes: records up to the first that starts with a
// NUL byte or lies beyond the end.
int formatsIn(const std::string& bytes) {
  int n = 0;
  while (n < 32767 && static_cast<size_t>(n) * kDriverRecordLength < bytes.size() &&
         bytes[static_cast<size_t>(n) * kDriverRecordLength] != '\0')
    ++n;
  return n;
}

// What a change of the driver file wrote: the record, and the formats in
// the file now.
struct DriverChange {
  int record = 0;  // 0: an Add found 20 formats already
  int count = 0;
};

// While another run holds the driver file's lock, the keyboard is looked
// at: Esc gives the change up, other keys go.
bool keepWaitingForDriverFile(Module& m, bool& told) {
  if (!told) {
    clearRowAt5(m, 25);
    locate(m, 25, 1);
    print(m, m.cfg.fileNames[kFileDrivers] + " is in use by another run: waiting (<Esc> gives up)");
    flushScreen(m);
    told = true;
  }
  while (auto key = m.console().poll())
    if (!key->extended() && key->ch == 27) return false;
  return true;
}

// Record n (0: a new one after the last) replaced in the driver file,
// written whole through a temporary, so that a failure leaves the old
// file, never a record written in part. The file is read and written under
// its lock: what another instance added or changed meanwhile stays.
int changeDriverFile(Module& m, int n, const std::string& record, DriverChange& done) {
  if (!m.fmt.file.writable) return kErrPermissionDenied;
  const std::string& name = m.cfg.fileNames[kFileDrivers];
  FileLock lock;
  bool told = false;
  int code = fileLock(m.settings(), name, lock, [&] { return keepWaitingForDriverFile(m, told); });
  if (told) clearRowAt5(m, 25);
  std::string bytes;
  if (code == 0) code = readFileWhole(m.settings(), name, bytes);
  if (code != 0) return code;
  done.count = formatsIn(bytes);
  done.record = n > 0 ? n : done.count + 1;
  if (n == 0 && done.count >= kMaxFormats) {
    done.record = 0;
    return 0;
  }
  size_t at = static_cast<size_t>(done.record - 1) * kDriverRecordLength;
  if (bytes.size() < at + kDriverRecordLength) bytes.resize(at + kDriverRecordLength, '\0');
  bytes.replace(at, kDriverRecordLength, record);
  code = writeFileReplacing(m.settings(), name, bytes);
  if (code == 0) done.count = formatsIn(bytes);
  return code;
}

// A change given up while the file was in use: the file, the count and the
// format in memory stay as they were.
void driverFileInUse(Module& m) {
  locate(m, 25, 1);
  print(m, m.cfg.fileNames[kFileDrivers] + " is in use by another run: not changed. Press <Enter> ");
  keyEntry(m, 1);
  clearRowAt5(m, 25);
}

// The record written (0: no room for a new one, kLockGivenUp: the user
// gave the change up while another run held the file); the count follows
// the file, with the formats other instances added.
int writeDriverRecord(Module& m, int n, const std::string& record) {
  DriverChange done;
  for (;;) {
    int code = changeDriverFile(m, n, record, done);
    if (code == 0) break;
    if (code == kLockGivenUp) {
      driverFileInUse(m);
      return kLockGivenUp;
    }
    reportFailure(m, Step::DriverRecordWrite, code);
  }
  m.fmt.count = done.count;
  // The handle still reads the file that was replaced.
  openDriverFile(m);
  return done.record;
}

bool writeCurrentRecord(Module& m, const std::string& record) {
  openDriverFile(m);
  return writeDriverRecord(m, m.fmt.current, record) != kLockGivenUp;
}

}  // namespace

std::string readDriverRecord(Module& m, int n) {
  uint8_t buf[kDriverRecordLength];
  for (;;) {
    int code = recordRead(m.fmt.file, n, buf);
    if (code == 0) break;
    reportFailure(m, Step::DriverRecordRead, code);
  }
  return std::string(reinterpret_cast<char*>(buf), kDriverRecordLength);
}

std::string defaultDriverRecord(int n) {
  const DefaultFormat& f = kDefaults[n - 1];
  return std::string(f.title) + f.codes + "\r\n";
}

void openDriverFile(Module& m) {
  for (;;) {
    int code = recordOpen(m.settings(), m.cfg.fileNames[kFileDrivers], kDriverRecordLength, m.fmt.file);
    if (code == 0) return;
    reportFailure(m, Step::DriverFileOpen, code);
  }
}

// The new file is written whole beside its final name and renamed, so a
// full disk never leaves a driver file with only some of its formats.
void createDefaultFormats(Module& m) {
  std::string file;
  for (int n = 1; n <= 7; ++n) file += defaultDriverRecord(n);
  for (;;) {
    int code = writeFileReplacing(m.settings(), m.cfg.fileNames[kFileDrivers], file);
    if (code == 0) break;
    reportFailure(m, Step::DriverFileCreate, code);
  }
  openDriverFile(m);
}

void countFormats(Module& m) {
  openDriverFile(m);
  int n = 0;
  // Records beyond the end read as NUL bytes, so the count always ends.
  // The records are read a stretch at a time; where a stretch cannot be
  // read, the rest go one by one, so that each failure is reported as its
  // record's.
  constexpr int kStretch = 32;
  uint8_t stretch[kStretch * kDriverRecordLength];
  for (int take; (take = std::min(kStretch, 32767 - n)) > 0;) {
    if (recordReadRun(m.fmt.file, n + 1, take, stretch) != 0) break;
    int i = 0;
    while (i < take && stretch[i * kDriverRecordLength] != '\0') ++i;
    n += i;
    if (i < take) {
      m.fmt.count = n;
      return;
    }
  }
  while (n < 32767 && readDriverRecord(m, n + 1)[0] != '\0') ++n;
  m.fmt.count = n;
}

void loadCurrentFormat(Module& m) {
  openDriverFile(m);
  std::string rec = readDriverRecord(m, m.fmt.current);
  m.fmt.title = rec.substr(0, 10);
  for (int k = 1; k <= 90; ++k) m.fmt.codes[k] = rec.substr(static_cast<size_t>(9 + k), 1);
}

bool storeCurrentFormat(Module& m) {
  std::string codes(90, ' ');
  for (int k = 1; k <= 90; ++k)
    if (!m.fmt.codes[k].empty()) codes[k - 1] = m.fmt.codes[k][0];
  return writeCurrentRecord(m, padTitle(m.fmt.title) + codes + "\r\n");
}

void writeBlankFormat(Module& m) {
  if (writeCurrentRecord(m, blankRecord())) loadCurrentFormat(m);
}

std::string readFormatTitle(Module& m, int n) {
  openDriverFile(m);
  return readDriverRecord(m, n).substr(0, 10);
}

void addFormat(Module& m) {
  int added = 0;
  if (m.fmt.count < kMaxFormats) {
    openDriverFile(m);
    added = writeDriverRecord(m, 0, blankRecord());
  }
  if (added == kLockGivenUp) return;
  if (added == 0) {
    beep(m);
    emptyLine(m);
    emptyLine(m);
    print(m, "Cannot exceed 20.  Press <Enter> ");
    keyEntry(m, 1);
    emptyLine(m);
    return;
  }
  m.fmt.current = added;
  loadCurrentFormat(m);
}

void eraseCurrentFormat(Module& m) {
  cls(m);
  if (m.fmt.current < 7) {
    beep(m);
    print(m, "Cannot ERASE format" + numberField(m.fmt.current));
    newLine(m);
    pause(m);
    return;
  }
  for (;;) {
    emptyLine(m);
    print(m, "Are you sure you want to ERASE" + numberField(m.fmt.current) +
                 "? ( <Enter>=Yes, N=No ) ");
    keyEntry(m, 1);
    emptyLine(m);
    if (lastKeyIsEsc(m) || m.key.entryText == "N") return;
    if (lastKeyIsEnter(m)) {
      writeBlankFormat(m);
      return;
    }
    beep(m);
  }
}

void loadOrRefuseCurrentFormat(Module& m) {
  cls(m);
  if (m.fmt.current > m.fmt.count) {
    beep(m);
    emptyLine(m);
    emptyLine(m);
    print(m, "Record not yet in file. Press <Enter> ");
    keyEntry(m, 1);
    emptyLine(m);
    return;
  }
  loadCurrentFormat(m);
}

void selectFormat(Module& m) {
  cls(m);
  locate(m, 5, 5);
  print(m, "Current FDRIVERS.KLG Formats:");
  openDriverFile(m);
  // Rows 2 to 21 hold the list; the prompt rows below stay free.
  for (int n = 1; n <= m.fmt.count && n <= kMaxFormats; ++n) {
    std::string title = readDriverRecord(m, n).substr(0, 10);
    locate(m, n + 1, 54);
    print(m, rightAligned(n, 2) + " " + title);
  }
  loadCurrentFormat(m);
  for (;;) {
    locate(m, 22, 5);
    print(m, "Select a foramt number ( 1 -" + numberField(m.fmt.count) + ") or <Esc> to Exit ");
    keyEntry(m, 2);
    if (lastKeyIsEsc(m)) return;
    // The typed value is judged before rounding, so ".5" is below 1.
    double value = readNumber(m.key.entryText);
    if (value < 1) {
      beep(m);
      continue;
    }
    if (value > m.fmt.count) {
      beep(m);
      locate(m, 23, 5);
      print(m, "Out of range. Please Try again (or add a new record first).");
      continue;
    }
    m.fmt.current = static_cast<int>(static_cast<long>(roundHalfAway(value)));
    loadOrRefuseCurrentFormat(m);
    return;
  }
}

void chooseStartingFormat(Module& m) {
  if (!fileExists(m.settings(), m.cfg.fileNames[kFileDrivers]))
    reportFailure(m, Step::DriverFileExists, kErrFileNotFound);
  openDriverFile(m);
  openRecordFiles(m);
  countFormats(m);
  m.fmt.current = m.fmt.count;
  if (m.fmt.count < m.cfg.defaultFormat) {
    m.cfg.defaultFormat = 7;
    m.cfg.programInfoDirty = true;
  }
  if (m.cfg.defaultFormat <= m.fmt.current) m.fmt.current = m.cfg.defaultFormat;
  // A driver file without any format: start on a blank first format rather
  // than on format 0, which has no record.
  if (m.fmt.current < 1) {
    m.fmt.current = 1;
    m.fmt.title = "UNASSIGNED";
    for (int k = 1; k <= 90; ++k) m.fmt.codes[k] = " ";
    return;
  }
  loadCurrentFormat(m);
}

}  // namespace klg
