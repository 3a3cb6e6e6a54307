#include "surname/surname.h"

#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The line as it goes out, with its line end.
constexpr size_t kLineBytes = kLineLength + 2;

// The five columns of a number, written over blanks: right-aligned, and
// beyond them (below -9999, above 99999) "%" and the last four digits.
void writeNumberColumns(char* columns, long value) {
  // Every number of a person record fits: its digits go straight in place.
  if (value >= -9999 && value <= 99999) {
    decimalDigits(value, columns + 5);
    return;
  }
  char buf[24];
  char* end = buf + sizeof buf;
  decimalDigits(value, end);
  columns[0] = '%';
  std::memcpy(columns + 1, end - 4, 4);
}

// The line's fixed part: blanks, each number's letter after its columns,
// the line end.
struct LineShape {
  char bytes[kLineBytes];
};
constexpr LineShape lineShape() {
  LineShape s{};
  for (char& c : s.bytes) c = ' ';
  const char letters[] = {'P', 'G', 'A', 'F', 'M'};
  for (size_t k = 0; k < 5; ++k) s.bytes[55 + 6 * k] = letters[k];
  s.bytes[kLineLength] = '\r';
  s.bytes[kLineLength + 1] = '\n';
  return s;
}
constexpr LineShape kLineShape = lineShape();

// Two digits as one little-endian word, the tens first in memory.
struct DigitPairs {
  uint16_t pair[100];
};
constexpr DigitPairs digitPairs() {
  DigitPairs d{};
  for (unsigned v = 0; v < 100; ++v)
    d.pair[v] = static_cast<uint16_t>(('0' + v / 10) | (('0' + v % 10) << 8));
  return d;
}
constexpr DigitPairs kDigitPairs = digitPairs();

// A number's place on the line: its five columns, its letter and the two
// bytes after them (the next number's first columns, or the line end), as
// one word in memory order.
struct NumberUnit {
  uint64_t word;
  size_t digits;  // how many of the five columns hold digits
};

constexpr uint64_t unitTail(size_t k) {
  uint64_t tail = 0;
  for (size_t b = 5; b < 8; ++b) tail |= uint64_t{static_cast<uint8_t>(kLineShape.bytes[50 + 6 * k + b])} << (8 * b);
  return tail;
}

// Numbers from 0 to 99999 are made in a register: five digits, then the
// leading zeros turned into blanks ('0' less 0x10 is ' '); others take the
// general writing.
NumberUnit numberUnit(long value, uint64_t tail) {
  if (value < 0 || value > 99999) [[unlikely]] {
    char columns[8] = {' ', ' ', ' ', ' ', ' '};
    writeNumberColumns(columns, value);
    uint64_t word = 0;
    std::memcpy(&word, columns, 5);
    return {word | tail, 5};
  }
  // v / 10000 in fixed point, 32 bits of fraction: the first digit, then
  // the fraction times 100 twice gives the other digits in pairs (exact up
  // to 99999).
  const uint64_t scaled = static_cast<uint64_t>(value) * 429497;
  const uint64_t pairs1 = (scaled & 0xFFFFFFFF) * 100;
  const uint64_t pairs2 = (pairs1 & 0xFFFFFFFF) * 100;
  uint64_t word = ('0' + (scaled >> 32)) | uint64_t{kDigitPairs.pair[pairs1 >> 32]} << 8 |
                  uint64_t{kDigitPairs.pair[pairs2 >> 32]} << 24;
  // The first digit that is not a zero, the last one counting as such.
  const auto firstDigit = static_cast<unsigned>(__builtin_ctzll((word ^ 0x3030303030ULL) | (uint64_t{1} << 32)));
  const uint64_t lead = (uint64_t{1} << (firstDigit & ~7U)) - 1;
  word -= 0x1010101010ULL & lead;
  return {word | tail, 5 - firstDigit / 8};
}

#if defined(__SSE2__)
// The five numbers of a line at once, one to a 16-bit lane, when they are
// all from 0 to 32767 (the links always, unless damaged): the digits by
// multiplying with the reciprocals, the leading zeros turned into blanks.
// Returns false for the others, left to numberUnit.
bool writeNumbersAtOnce(char* line, const uint8_t* rec, long recordNumber) {
  if (recordNumber < 0 || recordNumber > 32767) return false;
  uint64_t stored = 0;  // father, mother, group, address
  std::memcpy(&stored, rec + kFather - 1, sizeof stored);
  const __m128i links = _mm_cvtsi64_si128(static_cast<long long>(stored));
  if (_mm_movemask_epi8(links) & 0xAA) return false;  // a link below 0
  const __m128i v = _mm_insert_epi16(links, static_cast<short>(recordNumber), 4);
  // x / d as (x * m / 65536) >> s, exact over the range each step meets.
  auto divide = [](__m128i x, short m, int s) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(m)), s); };
  auto less = [](__m128i x, __m128i q, short d) { return _mm_sub_epi16(x, _mm_mullo_epi16(q, _mm_set1_epi16(d))); };
  const __m128i d0 = divide(v, 6711, 10);  // up to 32767
  const __m128i below10000 = less(v, d0, 10000);
  const __m128i hundreds = divide(below10000, 5243, 3);  // up to 9999
  const __m128i below100 = less(below10000, hundreds, 100);
  const __m128i d1 = divide(hundreds, 6554, 0);  // up to 99
  const __m128i d2 = less(hundreds, d1, 10);
  const __m128i d3 = divide(below100, 6554, 0);
  const __m128i d4 = less(below100, d3, 10);
  const __m128i zero = _mm_setzero_si128(), toDigit = _mm_set1_epi16('0'), toBlank = _mm_set1_epi16(0x10);
  auto character = [&](__m128i digit, __m128i leading) {
    return _mm_sub_epi16(_mm_add_epi16(digit, toDigit), _mm_and_si128(leading, toBlank));
  };
  __m128i leading = _mm_cmpeq_epi16(d0, zero);
  const __m128i c0 = character(d0, leading);
  leading = _mm_and_si128(leading, _mm_cmpeq_epi16(d1, zero));
  const __m128i c1 = character(d1, leading);
  leading = _mm_and_si128(leading, _mm_cmpeq_epi16(d2, zero));
  const __m128i c2 = character(d2, leading);
  leading = _mm_and_si128(leading, _mm_cmpeq_epi16(d3, zero));
  const __m128i c3 = character(d3, leading);
  const __m128i c4 = _mm_add_epi16(d4, toDigit);
  const __m128i first2 = _mm_or_si128(c0, _mm_slli_epi16(c1, 8));
  const __m128i next2 = _mm_or_si128(c2, _mm_slli_epi16(c3, 8));
  alignas(16) uint32_t first4[8];
  alignas(16) uint16_t fifth[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(first4), _mm_unpacklo_epi16(first2, next2));
  _mm_store_si128(reinterpret_cast<__m128i*>(first4 + 4), _mm_unpackhi_epi16(first2, next2));
  _mm_store_si128(reinterpret_cast<__m128i*>(fifth), c4);
  // Left to right (record number, group, address, father, mother): each
  // word's last bytes are laid again by the next one.
  auto put = [&](size_t unit, size_t lane) {
    uint64_t word = first4[lane] | uint64_t{fifth[lane]} << 32 | unitTail(unit);
    std::memcpy(line + 50 + 6 * unit, &word, sizeof word);
  };
  put(0, 4);
  put(1, 2);
  put(2, 3);
  put(3, 0);
  put(4, 1);
  return true;
}
#else
bool writeNumbersAtOnce(char*, const uint8_t*, long) { return false; }
#endif

// The whole line with its line end, into 82 bytes at `line`; returns how
// many digits the record number has (its columns end at column 55).
size_t writeIndexLine(char* line, const uint8_t* rec, long recordNumber, int include) {
  std::memcpy(line, kLineShape.bytes, kLineBytes);
  auto field = [&](size_t column, int pos, size_t len) { std::memcpy(line + column - 1, rec + pos - 1, len); };
  field(1, kLastName, 14);
  field(16, kFirstName, 12);
  if (include == 2) {
    field(33, kUserField, 14);
  } else {
    field(29, kMiddleName, 10);
    field(40, kBirthDate, 10);
  }
  if (writeNumbersAtOnce(line, rec, recordNumber)) [[likely]] {
    const long n = recordNumber;
    return 1 + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000);
  }
  auto put = [&](size_t k, long value) {
    NumberUnit u = numberUnit(value, unitTail(k));
    std::memcpy(line + 50 + 6 * k, &u.word, sizeof u.word);
    return u.digits;
  };
  const size_t recordDigits = put(0, recordNumber);
  put(1, fieldInt16(rec, kGroup));
  put(2, fieldInt16(rec, kAddress));
  put(3, fieldInt16(rec, kFather));
  put(4, fieldInt16(rec, kMother));
  return recordDigits;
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

// The person number of entry i of the run, or 0 for an array entry
// outside the persons.
long personAt(const Module& m, bool fromArray, long i) {
  if (!fromArray) return i;
  long number = m.arr.entry[static_cast<size_t>(i)].ped;
  return number < 1 || number > m.cfg.pedCount ? 0 : number;
}

// Person n where its block holds it; a read that fails is reported only
// after `beforeReport` has put the screen in order.
template <typename BeforeReport>
const uint8_t* personRecord(Module& m, long n, BeforeReport beforeReport) {
  const uint8_t* rec = nullptr;
  if (viewRecord(m, DbFile::Ped, n, rec) == 0) return rec;
  beforeReport();
  readRecord(m, DbFile::Ped, n);
  return recordBuffer(m, DbFile::Ped);
}

// The progress numbers of a run to the .SUR file, kept back from the
// screen until something may show it or look at it: a failure's report,
// a look at the keyboard that may show it, the end of the run.
//
// The numbers only follow each other on the screen, wrapping and
// scrolling rows 1 to 24. Written from the last of those rows, a text
// that reaches 24 rows further down leaves only itself on them: each row
// then shown was blanked by a scroll and written by the text, so the rows
// the text scrolled away never need writing, and the rows that stay can
// be laid from the top without scrolling.
struct HeldProgress {
  static constexpr int kLastRow = kRows - 1;  // the last row that scrolls
  static constexpr size_t kScreenful = static_cast<size_t>(kLastRow) * kCols;
  static constexpr size_t kSize = 4 * 1024;
  char text[kSize + 8];
  size_t size = 0;
};

// Where the held text ends, counted in cells from the start of the cursor's
// row; 0 when the cursor is above the last row that scrolls.
size_t heldEnd(const Screen& s, const HeldProgress& p) {
  if (s.row != HeldProgress::kLastRow) return 0;
  return static_cast<size_t>(s.col - 1) + p.size;
}

// Lets go of the front rows of text that no screen would show.
void dropUnseenRows(const Screen& s, HeldProgress& p) {
  const size_t end = heldEnd(s, p);
  if (end < HeldProgress::kScreenful + kCols) return;
  const size_t drop = (end - HeldProgress::kScreenful) / kCols * kCols;
  std::memmove(p.text, p.text + drop, p.size - drop);
  p.size -= drop;
}

void showProgress(Module& m, HeldProgress& p) {
  if (p.size == 0) return;
  Screen& s = m.screen();
  const size_t end = heldEnd(s, p);
  std::string_view text(p.text, p.size);
  p.size = 0;
  if (end < HeldProgress::kScreenful) {
    screenWrite(s, text);
    return;
  }
  // The text from the start of what will be row 1; the rest of the last
  // row is blank, as its scroll left it.
  const size_t row1 = (end / kCols - (HeldProgress::kLastRow - 1)) * kCols;
  text.remove_prefix(row1 - static_cast<size_t>(s.col - 1));
  screenLocate(s, 1, 1);
  screenWrite(s, text);
  for (int col = s.col; col <= kCols; ++col) screenSetCell(s, HeldProgress::kLastRow, col, ' ');
}

// The number as printNumberField writes it (" 12 "), from its five
// columns on the line just made.
void holdProgress(Module& m, HeldProgress& p, long number, const char* columns, size_t digits) {
  if (p.size + 8 > HeldProgress::kSize) {
    dropUnseenRows(m.screen(), p);
    if (p.size + 8 > HeldProgress::kSize) showProgress(m, p);
  }
  if (number < 0 || number > 99999) {
    showProgress(m, p);
    printNumberField(m, number);
    return;
  }
  char* at = p.text + p.size;
  at[0] = ' ';
  // Five bytes from the first digit: those past the number are laid again.
  std::memcpy(at + 1, columns + 5 - digits, 5);
  at[1 + digits] = ' ';
  p.size += digits + 2;
}

// The new .SUR file gets its lines in pieces of the 64 KiB the channel
// writes at once, so that each write begins where a page of the file does.
constexpr size_t kSurPiece = 64 * 1024;

struct SurPiece {
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kSurPiece + kLineBytes);
  size_t size = 0;
};

// Writes the index lines of records first..last (or of array entries) to
// the .SUR file.
void indexToSurFile(Module& m, bool fromArray, int16_t first, int16_t last) {
  RecordFile& ped = recordFile(m, DbFile::Ped);
  HeldProgress progress;
  SurPiece piece;
  // The channel's buffer takes a piece at once instead of growing to it.
  m.out.channel.pending.reserve(kSurPiece);
  const int include = m.sur.include;
  // Looks at the keyboard that would find nothing and show nothing are left
  // out; a report that may have read keys asks again.
  bool quiet = m.console().looksFindNothing();
  const uint8_t* rec = nullptr;  // the person looked at last
  for (long i = first; i <= last; ++i) {
    const long number = personAt(m, fromArray, i);
    if (number == 0) continue;
    rec = recordInRecentBlock(ped, number);
    if (!rec) {
      rec = personRecord(m, number, [&] { showProgress(m, progress); });
      quiet = m.console().looksFindNothing();
    }
    if (recordIsEmpty(rec)) continue;
    char* line = piece.bytes.get() + piece.size;
    const size_t digits = writeIndexLine(line, rec, number, include);
    char columns[10] = {};  // the record number's five, and room to read on
    std::memcpy(columns, line + 50, 5);
    piece.size += kLineBytes;
    ++m.out.pageLine;
    if (piece.size >= kSurPiece) {
      showProgress(m, progress);
      outputWrite(m, std::string_view(piece.bytes.get(), kSurPiece));
      quiet = m.console().looksFindNothing();
      piece.size -= kSurPiece;
      std::memcpy(piece.bytes.get(), piece.bytes.get() + kSurPiece, piece.size);
    }
    holdProgress(m, progress, number, columns, digits);
    if (quiet) continue;
    if (m.console().backend->pollMayShow()) showProgress(m, progress);
    if (m.console().escTyped()) break;
  }
  showProgress(m, progress);
  outputWrite(m, std::string_view(piece.bytes.get(), piece.size));
  keepInBuffer(m, DbFile::Ped, rec);
}

// Writes the index lines of records first..last (or of array entries) to
// a printer or the screen, in pages.
void indexInPages(Module& m, bool fromArray, int16_t first, int16_t last) {
  setJobTitle(m, "surname index");
  startOutput(m);
  writeBlankPair(m);
  char line[kLineBytes];
  const uint8_t* rec = nullptr;  // the person looked at last
  for (long i = first; i <= last; ++i) {
    const long number = personAt(m, fromArray, i);
    if (number == 0) continue;
    rec = personRecord(m, number, [] {});
    if (recordIsEmpty(rec)) continue;
    if (m.out.pageLine >= m.out.pageEjectLine) {
      pageEject(m);
      writeBlankPair(m);
    }
    writeIndexLine(line, rec, number, m.sur.include);
    outputWrite(m, std::string_view(line, sizeof line));
    ++m.out.pageLine;
    if (!m.out.sw.toScreen) printNumberField(m, number);
    if (m.console().escTyped()) break;
  }
  keepInBuffer(m, DbFile::Ped, rec);
  if (m.out.sw.toScreen) {
    emptyLine(m);
    emptyLine(m);
    lineInputWait(m, "Press <Enter>");
  }
  pageEject(m);
  endPrinterJob(m);
}

void produceIndex(Module& m, bool fromArray, int16_t first, int16_t last) {
  m.out.printerCodesSent = "1";
  emptyLine(m);
  print(m, "Press the <Esc> key to abort . . .");
  emptyLine(m);
  if (toSurFile(m)) indexToSurFile(m, fromArray, first, last);
  else indexInPages(m, fromArray, first, last);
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
  char line[kLineBytes];
  writeIndexLine(line, rec, recordNumber, include);
  return std::string(line, kLineLength);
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
