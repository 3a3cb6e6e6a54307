// Text of the record files as GEDCOM values, and the writing of GEDCOM lines.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace klg {

// A field's bytes as UTF-8: CP437 letters converted, a tab or DEL a blank,
// other control bytes dropped, the padding and any leading or trailing blanks removed.
std::string gedcomText(const uint8_t* bytes, int length);
void appendGedcomText(std::string& out, const uint8_t* bytes, int length);
// Whether the field's text as above is empty.
bool gedcomBlank(const uint8_t* bytes, int length);
// Fields stored one after another (`parts` of them, of `lengths`), each as
// above, the blank ones left out and `sep` between the others; with
// `keepEmpty` each blank one stays in its place as an empty part (only
// blanks at the end trimmed), and all of them blank give nothing.
void appendGedcomParts(std::string& out, const uint8_t* bytes, const int* lengths, int parts,
                       std::string_view sep, bool keepEmpty = false);
// The same text as a view: of the field's own bytes when they go on as
// they are (most fields do), else of `spare`, which then holds it.
std::string_view gedcomView(const uint8_t* bytes, int length, std::string& spare);
// Where gedcomPlace puts its text.
struct GedcomPlaceRoom {
  char plain[96];  // a plain place and its commas
  std::string converted;
};
// The parts as appendGedcomParts joins them with ", " and keepEmpty, as a
// view of `room`.
std::string_view gedcomPlace(const uint8_t* bytes, const int* lengths, int parts, GedcomPlaceRoom& room);
// A record whose fields gedcomView and gedcomPlace look at: a field's
// bytes are then tested sixteen at a time, within the record.
struct GedcomRecordBits {
  const uint8_t* record = nullptr;
  int length = 0;
};
namespace fieldBytes {

#if defined(__SSE2__)
// Of the sixteen bytes at `at`: the bits of the blanks and of the bytes
// that do not go on as they are.
[[gnu::always_inline]] inline void classify16(const uint8_t* at, unsigned& blanks, unsigned& special) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i below = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));  // the upper half too: negative
  __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x7f)), _mm_cmpeq_epi8(x, _mm_set1_epi8('@')));
  blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
  special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(below, odd)));
}
#endif

// gedcomView of the fields that the one below does not take.
std::string_view longerView(const GedcomRecordBits& r, int at, int length, std::string& spare);

}  // namespace fieldBytes

// gedcomView of the record's bytes from `at` (0-based).
[[gnu::always_inline]] inline std::string_view gedcomView(const GedcomRecordBits& r, int at, int length,
                                                          std::string& spare) {
#if defined(__SSE2__)
  if (length <= 16 && r.length >= 16) {
    // Most fields: sixteen bytes that hold the field, from within the record.
    int base = at + 16 <= r.length ? at : r.length - 16;
    unsigned blanks, special;
    fieldBytes::classify16(r.record + base, blanks, special);
    unsigned mask = ((1u << length) - 1) << (at - base);
    if ((special & mask) == 0) {
      unsigned text = ~blanks & mask;
      if (text == 0) return {};
      int first = std::countr_zero(text), last = 32 - std::countl_zero(text);
      return {reinterpret_cast<const char*>(r.record + base + first), static_cast<size_t>(last - first)};
    }
    return gedcomView(r.record + at, length, spare);
  }
#endif
  return fieldBytes::longerView(r, at, length, spare);
}
// A place as the record files store it: town, county and state of these
// lengths.
inline constexpr int kPlaceParts[] = {18, 10, 14};
// gedcomPlace of the place at `at` (0-based) in the record.
std::string_view gedcomPlace(const GedcomRecordBits& bits, int at, GedcomPlaceRoom& room);
// The places a run met, by their stored bytes, each with its text where it
// went on as it stands (most places do): a family's places come again and
// again, and one met before is copied into its room, not read again.
struct GedcomPlaceCache {
  static constexpr int kBytes = 42;  // town, county and state
  struct Entry {
    // The bytes as five words and the two bytes after them.
    uint64_t words[5] = {};
    uint16_t tail = 0;
    bool used = false;
    uint8_t size = 0;
    char text[sizeof(GedcomPlaceRoom::plain)] = {};
  };
  Entry entries[64];
};
// The same, the text found through the cache: a view of the record or of
// `room`, as the other gives it.
std::string_view gedcomPlace(const GedcomRecordBits& bits, int at, GedcomPlaceRoom& room, GedcomPlaceCache& cache);
inline std::string gedcomText(std::string_view cp437) {
  return gedcomText(reinterpret_cast<const uint8_t*>(cp437.data()), static_cast<int>(cp437.size()));
}

// A hash of a text for the export's tables: its bytes taken eight at a
// time, each word mixed in by a multiplication whose high half is folded
// down, so that the low bits a table takes depend on every byte.
size_t textHash(std::string_view t);

// A text of up to 16 bytes as two words that, with its length, hold every
// byte of it: for 8 to 16 bytes its first and last eight, for 4 to 7 its
// first and last four in one word, for 1 to 3 its first, middle and last
// byte; nothing (two zero words) for a longer or empty text.
[[gnu::always_inline]] inline void edgeWords(std::string_view t, uint64_t& head, uint64_t& tail) {
  const char* s = t.data();
  const size_t n = t.size();
  head = tail = 0;
  if (n >= 8 && n <= 16) {
    std::memcpy(&head, s, 8);
    std::memcpy(&tail, s + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    head = static_cast<uint64_t>(a) << 32 | b;
  } else if (n > 0 && n < 4) {
    head = static_cast<uint8_t>(s[0]) | static_cast<uint64_t>(static_cast<uint8_t>(s[n / 2])) << 8 |
           static_cast<uint64_t>(static_cast<uint8_t>(s[n - 1])) << 16;
  }
}

// The longest GEDCOM line, terminator excluded.
inline constexpr int kGedcomLineMax = 255;

// Where the lines go: a block is filled and handed to `fd` whenever it is
// full, or kept in `bytes` when fd is -1; gedcomFlush hands on the rest.
// The first failing write is kept in `error` and ends the writing.
struct GedcomOut {
  std::string bytes;
  int fd = -1;
  int error = 0;
  long long written = 0;  // bytes handed to fd so far
  bool flushedAtEnd = false;  // fd is a file flushed when done: its writeback starts early
  std::vector<char> block;
  // block.size() as makeRoom left it, for the test every line makes: only
  // makeRoom changes the block.
  size_t blockSize = 0;
  size_t used = 0;
};

void gedcomFlush(GedcomOut& out);
// Lines already made (by another GedcomOut), as they are.
void gedcomAppend(GedcomOut& out, std::string_view lines);
// "LEVEL TAG VALUE"; an empty value leaves the value out. Text lines of
// the value become CONT lines, and a line too long for a GEDCOM line goes
// on in CONC lines, split between two characters that are not blanks.
void gedcomLine(GedcomOut& out, int level, std::string_view tag, std::string_view value = {});
// "LEVEL @XREF@ TAG" of a record.
void gedcomRecord(GedcomOut& out, std::string_view xref, std::string_view tag);
// "LEVEL TAG @XREF@" of a pointer.
void gedcomPointer(GedcomOut& out, int level, std::string_view tag, std::string_view xref);

// Most lines are made here, in place in the block, the tags and levels
// known where they are written.
namespace lineWriting {

// Large enough that the writes cost little beside the copying they do,
// small enough to stay in the cache while it fills.
inline constexpr size_t kBlock = 256 * 1024;
// Lines kept in `bytes` (fd -1) go there a small block at a time: such an
// output holds a few lines (a residence kept for its persons), and a large
// block would only be memory touched for nothing.
inline constexpr size_t kBytesBlock = 16 * 1024;
// A line goes straight into the block: room for the longest line is made
// first, then its bytes are put in place.
inline constexpr size_t kLineRoom = 2 * kGedcomLineMax + 64;

void makeRoom(GedcomOut& out);
// A full block to the file (or to `bytes`).
void handOverBlock(GedcomOut& out);
// A number of any size, for putNumber: where it ends. The line's pointer
// is passed by value, so that the inline writers keep it in a register.
char* putLongNumber(char* p, long n);

// Digits two at a time from a table.
struct DigitPairs {
  char pair[200] = {};
  constexpr DigitPairs() {
    for (int i = 0; i < 100; ++i) {
      pair[2 * i] = static_cast<char>('0' + i / 10);
      pair[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;

// Record numbers (below 100000) straight into place.
[[gnu::always_inline]] inline void putNumber(char*& p, long n) {
  if (n < 0 || n >= 100000) {
    p = putLongNumber(p, n);
    return;
  }
  unsigned v = static_cast<unsigned>(n);
  auto pair = [&](char* at, unsigned twoDigits) { std::memcpy(at, kDigitPairs.pair + 2 * twoDigits, 2); };
  if (v < 10) {
    *p++ = static_cast<char>('0' + v);
  } else if (v < 100) {
    pair(p, v);
    p += 2;
  } else if (v < 1000) {
    *p = static_cast<char>('0' + v / 100);
    pair(p + 1, v % 100);
    p += 3;
  } else if (v < 10000) {
    pair(p, v / 100);
    pair(p + 2, v % 100);
    p += 4;
  } else {
    *p = static_cast<char>('0' + v / 10000);
    pair(p + 1, v / 100 % 100);
    pair(p + 3, v % 100);
    p += 5;
  }
}
void longField(GedcomOut& out, int level, std::string_view tag, std::string_view value);
void longLine(GedcomOut& out, int level, std::string_view tag, std::string_view value, int concLevel);

// A line always finds its room: the block is handed on at the first line
// that finds less than a line's room left, one test a line.
[[gnu::always_inline]] inline char* room(GedcomOut& out) {
  if (out.used + kLineRoom > out.blockSize) makeRoom(out);
  return out.block.data() + out.used;
}

[[gnu::always_inline]] inline void done(GedcomOut& out, char* end) {
  out.used = static_cast<size_t>(end - out.block.data());
}

[[gnu::always_inline]] inline void put(char*& p, char c) { *p++ = c; }
// Tags and most values are short: they are copied in two overlapping
// pieces that stay inside the text, without a call.
[[gnu::always_inline]] inline void put(char*& p, std::string_view t) {
  const char* s = t.data();
  size_t n = t.size();
  if (n >= 8 && n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(p, &a, 8);
    std::memcpy(p + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(p, &a, 4);
    std::memcpy(p + n - 4, &b, 4);
  } else if (n > 16 && n <= 32) {
    // Places, names and most other longer values.
    char a[16], b[16];
    std::memcpy(a, s, 16);
    std::memcpy(b, s + n - 16, 16);
    std::memcpy(p, a, 16);
    std::memcpy(p + n - 16, b, 16);
  } else if (n > 0 && n < 4) {
    // The first, middle and last byte: all of them.
    p[0] = s[0];
    p[n / 2] = s[n / 2];
    p[n - 1] = s[n - 1];
  } else if (n > 32) {
    std::memcpy(p, s, n);
  }
  p += n;
}

[[gnu::always_inline]] inline void putLevel(char*& p, int n) {
  if (n < 10) {
    *p++ = static_cast<char>('0' + n);
    return;
  }
  *p++ = static_cast<char>('0' + n / 10);
  *p++ = static_cast<char>('0' + n % 10);
}

// "LEVEL TAG" and the byte after it.
[[gnu::always_inline]] inline void putHead(char*& p, int level, std::string_view tag, char after) {
  putLevel(p, level);
  put(p, ' ');
  put(p, tag);
  put(p, after);
}

// The value is at most one GEDCOM line long here.
[[gnu::always_inline]] inline void oneLine(GedcomOut& out, int level, std::string_view tag,
                                           std::string_view value) {
  char* p = room(out);
  if (value.empty()) {
    putHead(p, level, tag, '\n');
  } else {
    putHead(p, level, tag, ' ');
    put(p, value);
    put(p, '\n');
  }
  done(out, p);
}

}  // namespace lineWriting

// gedcomLine for a value of one text line (field text, which holds no
// line ends), without looking for them.
[[gnu::always_inline]] inline void gedcomField(GedcomOut& out, int level, std::string_view tag, std::string_view value) {
  if (value.size() + tag.size() + 4 > kGedcomLineMax) return lineWriting::longField(out, level, tag, value);
  lineWriting::oneLine(out, level, tag, value);
}

// One text line of a value that goes on in CONT lines, as gedcomLine
// writes each: under `tag` at `level`, a line too long for GEDCOM going on
// in CONC lines at `concLevel`.
[[gnu::always_inline]] inline void gedcomTextLine(GedcomOut& out, int level, std::string_view tag,
                                                  std::string_view text, int concLevel) {
  if (text.size() + tag.size() + 4 > kGedcomLineMax) return lineWriting::longLine(out, level, tag, text, concLevel);
  lineWriting::oneLine(out, level, tag, text);
}

// "0 @<kind><number>@ TAG" of a record, such as "0 @I12@ INDI".
[[gnu::always_inline]] inline void gedcomRecord(GedcomOut& out, char kind, long number, std::string_view tag) {
  using namespace lineWriting;
  char* p = room(out);
  put(p, "0 @");
  put(p, kind);
  putNumber(p, number);
  put(p, "@ ");
  put(p, tag);
  put(p, '\n');
  done(out, p);
}

// "LEVEL TAG NUMBER".
inline void gedcomNumber(GedcomOut& out, int level, std::string_view tag, long number) {
  using namespace lineWriting;
  char* p = room(out);
  putHead(p, level, tag, ' ');
  putNumber(p, number);
  put(p, '\n');
  done(out, p);
}

// "LEVEL TAG @<kind><number>@", such as "1 FAMC @F3@".
[[gnu::always_inline]] inline void gedcomPointer(GedcomOut& out, int level, std::string_view tag, char kind, long number) {
  using namespace lineWriting;
  char* p = room(out);
  putHead(p, level, tag, ' ');
  put(p, '@');
  put(p, kind);
  putNumber(p, number);
  put(p, "@\n");
  done(out, p);
}

}  // namespace klg
