#include "surname/surname.h"

#include <cstring>

#include "app/config.h"
#include "app/failure.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "output/output.h"
#include "platform/files/files.h"
#include "selection/search_array.h"

namespace klg {
namespace {

// Positions of the person-record fields the index shows.
constexpr int kFirstName = 9, kMiddleName = 21, kLastName = 31, kBirthDate = 45;
constexpr int kUserField = 159, kFather = 173, kMother = 175, kGroup = 177, kAddress = 179;

constexpr size_t kLineLength = 80;

// The five columns of a number, written over blanks: right-aligned, and
// below -9999 "%" and the last four digits.
void writeNumberColumns(char* columns, long value) {
  // Every number of a person record fits: its digits go straight in place.
  if (value >= -9999 && value <= 99999) {
    decimalDigits(value, columns + 5);
    return;
  }
  char buf[24];
  char* end = buf + sizeof buf;
  char* digits = decimalDigits(value, end);
  if (value < -9999) {
    columns[0] = '%';
    std::memcpy(columns + 1, end - 4, 4);
    return;
  }
  auto size = static_cast<size_t>(end - digits);
  std::memcpy(columns + 5 - size, digits, size);
}

void writeIndexLine(char* line, const uint8_t* rec, long recordNumber, int include) {
  std::memset(line, ' ', kLineLength);
  auto field = [&](size_t column, int pos, size_t len) { std::memcpy(line + column - 1, rec + pos - 1, len); };
  field(1, kLastName, 14);
  field(16, kFirstName, 12);
  if (include == 2) {
    field(33, kUserField, 14);
  } else {
    field(29, kMiddleName, 10);
    field(40, kBirthDate, 10);
  }
  const long numbers[] = {recordNumber, fieldInt16(rec, kGroup), fieldInt16(rec, kAddress),
                          fieldInt16(rec, kFather), fieldInt16(rec, kMother)};
  const char letters[] = {'P', 'G', 'A', 'F', 'M'};
  for (size_t k = 0; k < 5; ++k) {
    writeNumberColumns(line + 50 + 6 * k, numbers[k]);
    line[55 + 6 * k] = letters[k];
  }
}

bool arrayHoldsPersons(const Module& m) {
  return m.arr.kind != ArrayKind::None && m.arr.pedCount > 0;
}

// The index goes to the .SUR file rather than a printer or the screen.
bool toSurFile(const Module& m) { return m.out.sw.toFile && !m.out.sw.toScreen; }

void at5(Module& m, int row, const std::string& text) {
  locate(m, row, 5);
  print(m, text);
}

// Draws the menu; returns the row of the selection prompt.
int drawMenu(Module& m, bool withArray) {
  cls(m);
  drawMenuFrame(m);
  if (withArray) {
    locate(m, 25, 50);
    print(m, "Array (" + numberField(m.arr.pedCount) + ")");
  }
  const std::string& db = databaseName(m);
  at5(m, 9, "Surname Index Routine Menu:   (`Include' selection currently =" +
                numberField(m.sur.include) + ")");
  at5(m, 11, "1.......Include Middle Name and BIRTHDATE in your Surname Index");
  at5(m, 12, "2.......Include USER DEFINED PED FIELD in your Surname Index");
  at5(m, 13, "3.......Print ALL (or a RANGE) of Surnames in " + db + " database.");
  int row = 14;
  if (withArray) at5(m, row++, "4.......Print Surnames from current ARRAY");
  at5(m, row, "Esc.....Return to the SF Module Main Menu");
  emptyLine(m);
  return cursorRow(m);
}

// 0 for Esc, else a choice the menu offers.
int readChoice(Module& m, int row, bool withArray) {
  for (;;) {
    readSelection(m, row);
    if (lastKeyIsEsc(m)) return 0;
    long choice = readInteger(m.key.entryText);
    if (choice >= 1 && choice <= 3) return static_cast<int>(choice);
    if (choice == 4 && withArray) return 4;
    beep(m);
  }
}

// An aborted run to the .SUR file: its temporary goes, the old file was
// never touched.
void abandonSurFile(Module& m) {
  if (toSurFile(m)) channelDrop(m.out.channel);
}

int16_t typedNumber(const Module& m) { return readInt16(m.key.entryText); }

// The range prompts of item 3; false when the user aborted.
bool enterRange(Module& m, int16_t& first, int16_t& last) {
  SurnameState& s = m.sur;
  const int16_t persons = m.cfg.pedCount;
  for (;;) {  // a
    first = s.startDefault;
    last = s.endDefault;
    if (s.startDefault < 1) {
      s.startDefault = 1;
      first = 1;
    }
    clearRowAt5(m, 24);  // b
    print(m, "Starting PED Number, <Enter> for " + numberField(s.startDefault) +
                 ", or <Esc> to Abort ");
    keyEntry(m, 5);
    if (lastKeyIsEsc(m)) return false;
    int16_t v = typedNumber(m);
    if (v != 0) {
      s.startDefault = v;
      first = v;
      if (v < 1) continue;
    }
    clearRowAt5(m, 23);  // c
    if (last < first) {
      beep(m);
      print(m, "TOO HIGH, CANNOT EXCEED" + numberField(last));
      s.startDefault = 1;
      continue;
    }
    bool restart = false;
    for (;;) {
      clearRowAt5(m, 24);  // d
      print(m, "Ending PED Number, <Enter> for " + numberField(s.endDefault) + ", or <Esc> ");
      keyEntry(m, 5);
      if (lastKeyIsEsc(m)) {
        clearRowAt5(m, 23);
        restart = true;
        break;
      }
      v = typedNumber(m);
      if (v != 0) {
        s.endDefault = v;
        last = v;
      }
      clearRowAt5(m, 23);  // e
      if (last < first) {
        beep(m);
        print(m, "CANNOT BE LESS THAN" + numberField(first));
        s.endDefault = persons;
        last = persons;
        continue;
      }
      clearRowAt5(m, 23);  // f
      if (persons < last) {
        beep(m);
        print(m, "TOO HIGH, CANNOT EXCEED" + numberField(persons));
        s.endDefault = persons;
        last = persons;
        continue;
      }
      break;
    }
    if (restart) continue;
    clearRowAt5(m, 24);  // g
    return true;
  }
}

// Asked only when the index does not go to the screen; false on Esc.
bool confirmBegin(Module& m) {
  const std::string prompt = "Press <Esc> to abort or press <Enter> to begin ";
  emptyLine(m);
  int row = cursorRow(m), col = cursorCol(m);
  for (;;) {
    locate(m, row, col);
    print(m, prompt);
    int keyCol = cursorCol(m);
    keyEntry(m, 1);
    if (lastKeyIsEsc(m)) return false;
    if (lastKeyIsEnter(m)) return true;
    beep(m);
    // The refused key was echoed; the prompt asks again over a clean cell.
    screenSetCell(m.screen(), row, keyCol, ' ');
  }
}

void writeBlankPair(Module& m) {
  outputLine(m, " ");
  outputLine(m, " ");
  m.out.pageLine = 2;
}

// Writes the index lines of records first..last (or of array entries).
void produceIndex(Module& m, bool fromArray, int16_t first, int16_t last) {
  const bool sur = toSurFile(m);
  m.out.printerCodesSent = "1";
  emptyLine(m);
  print(m, "Press the <Esc> key to abort . . .");
  emptyLine(m);
  if (!sur) {
    setJobTitle(m, "surname index");
    startOutput(m);
    writeBlankPair(m);
  }
  const int16_t persons = m.cfg.pedCount;
  // The index line with its line end, and the progress number, reused.
  char line[kLineLength + 2];
  line[kLineLength] = '\r';
  line[kLineLength + 1] = '\n';
  const uint8_t* rec = nullptr;  // the person looked at last
  for (long i = first; i <= last; ++i) {
    long number = i;
    if (fromArray) {
      number = m.arr.entry[static_cast<size_t>(i)].ped;
      if (number < 1 || number > persons) continue;
    }
    rec = lookAtRecord(m, DbFile::Ped, number);
    if (recordIsEmpty(rec)) continue;
    if (!sur && m.out.pageLine >= m.out.pageEjectLine) {
      pageEject(m);
      writeBlankPair(m);
    }
    writeIndexLine(line, rec, number, m.sur.include);
    outputWrite(m, std::string_view(line, sizeof line));
    ++m.out.pageLine;
    if (!m.out.sw.toScreen) printNumberField(m, number);
    auto key = m.console().poll();
    if (key && !key->extended() && key->ch == 27) break;
  }
  keepInBuffer(m, DbFile::Ped, rec);
  if (m.out.sw.toScreen) {
    emptyLine(m);
    emptyLine(m);
    lineInputWait(m, "Press <Enter>");
  }
  if (!sur) {
    pageEject(m);
    endPrinterJob(m);
  }
}

// One pass from the output preparation to the end of a run; false when
// the user aborted before the run began.
bool runIndex(Module& m, bool fromArray) {
  m.out.outputFileKind = 6;
  m.out.sw.compressed = false;
  m.out.sw.lines88 = false;
  m.out.sw.eject85 = false;
  outputSettingsScreen(m, OutputPurpose::SurnameIndex);
  cls(m);
  int16_t first = 1, last = m.arr.pedCount;
  if (!fromArray && !enterRange(m, first, last)) {
    abandonSurFile(m);
    return false;
  }
  if (!m.out.sw.toScreen && !confirmBegin(m)) {
    abandonSurFile(m);
    return false;
  }
  if (fromArray) {
    first = 1;
    last = m.arr.pedCount < kMaxEntries ? m.arr.pedCount : static_cast<int16_t>(kMaxEntries);
  }
  produceIndex(m, fromArray, first, last);
  if (toSurFile(m)) {
    m.out.printerCodesSent = "0";
    // The whole run is written: the new index takes the old one's place.
    closeOutput(m);
  }
  writeDatabaseInfoCopy(m);
  return true;
}

}  // namespace


std::string surnameNumberColumns(long value) {
  std::string out(5, ' ');
  writeNumberColumns(out.data(), value);
  return out;
}

std::string surnameIndexLine(const uint8_t* rec, long recordNumber, int include) {
  std::string line(kLineLength, ' ');
  writeIndexLine(line.data(), rec, recordNumber, include);
  return line;
}

void surnameIndexMenu(Module& m) {
  for (;;) {
    bool withArray = arrayHoldsPersons(m);
    int row = drawMenu(m, withArray);
    int choice = readChoice(m, row, withArray);
    switch (choice) {
      case 0: return;
      case 1:
      case 2: m.sur.include = choice; break;
      case 3:
        cls(m);
        if (runIndex(m, false)) return;
        break;
      case 4:
        if (runIndex(m, true)) return;
        break;
      default: break;
    }
  }
}

}  // namespace klg
