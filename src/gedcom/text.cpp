#include "gedcom/text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/cp437.h"
#include "platform/files/files.h"
#include "platform/files/writeback.h"

namespace klg {

namespace {

// Bytes that go on as they are: the printable ASCII letters but "@".
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x7f; ++c) plain[c] = c != '@';
  }
};
constexpr PlainBytes kPlain;

bool blankOrControl(uint8_t c) { return c <= 0x20 || c == 0x7f || c == 0xff; }

// Eight bytes at once: none of the upper half, none below a blank, no "@",
// no code 127. For bytes below 128 each sum stays in its byte and sets its
// top bit just for the bytes it looks for; a byte of the upper half fails
// the word whatever its sums carry.
bool plainWord(const uint8_t* at) {
  uint64_t w;
  std::memcpy(&w, at, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t belowBlank = ~(w + kOnes * 0x60);
  uint64_t code127 = w + kOnes;
  uint64_t at64 = ~((w ^ (kOnes * '@')) + kOnes * 0x7f);
  return ((w | belowBlank | code127 | at64) & kHigh) == 0;
}

// The field without its padding of blanks, found eight at a time.
int paddingStart(const uint8_t* bytes, int length) {
  int last = length;
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  for (uint64_t word; last >= 8; last -= 8) {
    std::memcpy(&word, bytes + last - 8, 8);
    if (word == kBlanks) continue;
    // The highest byte that is no blank ends the text (bytes are stored
    // little-end first, so the last byte is the word's top byte).
    if constexpr (std::endian::native == std::endian::little)
      last -= std::countl_zero(word ^ kBlanks) / 8;
    break;
  }
  while (last > 0 && bytes[last - 1] == ' ') --last;
  return last;
}

}  // namespace

void appendGedcomParts(std::string& out, const uint8_t* bytes, const int* lengths, int parts,
                       std::string_view sep, bool keepEmpty) {
  size_t start = out.size();
  int total = 0;
  for (int k = 0; k < parts; ++k) total += lengths[k];
  // A place never filled in is blanks throughout.
  if (paddingStart(bytes, total) == 0) return;
  // Plain letters and blanks throughout (as most places are): each part is
  // then its bytes without the blanks around them.
  bool plain = total >= 8;
  for (int at = 0; plain && at < total; at += 8) plain = plainWord(bytes + std::min(at, total - 8));
  bool any = false;
  for (int k = 0; k < parts; bytes += lengths[k], ++k) {
    size_t before = out.size();
    if (any || (keepEmpty && k > 0)) out += sep;
    size_t body = out.size();
    if (plain) {
      int first = 0, last = paddingStart(bytes, lengths[k]);
      while (first < last && bytes[first] == ' ') ++first;
      out.append(reinterpret_cast<const char*>(bytes + first), static_cast<size_t>(last - first));
    } else {
      appendGedcomText(out, bytes, lengths[k]);
    }
    if (out.size() != body) {
      any = true;
    } else if (!keepEmpty) {
      out.resize(before);
    }
  }
  if (!any) {
    out.resize(start);
  } else if (keepEmpty) {
    while (out.back() == ' ') out.pop_back();
  }
}

namespace {

// The field's text without the blanks and controls around it, [first, last).
void trimmedRange(const uint8_t* bytes, int length, int& first, int& last) {
  first = 0;
  last = paddingStart(bytes, length);
  while (last > 0 && blankOrControl(bytes[last - 1])) --last;
  while (first < last && blankOrControl(bytes[first])) ++first;
}

// Whether the trimmed text of the field goes on as it is: one test of
// its words.
bool plainRange(const uint8_t* bytes, int length, int first, int last) {
  bool plain = true;
  int at = first;
  for (; plain && at + 8 <= last; at += 8) plain = plainWord(bytes + at);
  if (plain && at < last) {
    // The rest as eight bytes of the field that hold it; the trimmed bytes
    // among them are blanks, or controls that only send the field the slow
    // way.
    if (length >= 8) {
      plain = plainWord(bytes + std::min(at, length - 8));
    } else {
      for (; plain && at < last; ++at) plain = kPlain.plain[bytes[at]];
    }
  }
  return plain;
}

// Plain letters go on in runs; "@", control bytes and the upper half of
// the code page take a byte of their own.
void appendConverted(std::string& out, const uint8_t* bytes, int first, int last) {
  int run = first;
  for (int i = first; i < last; ++i) {
    uint8_t c = bytes[i];
    if (kPlain.plain[c]) continue;
    if (i > run) out.append(reinterpret_cast<const char*>(bytes + run), static_cast<size_t>(i - run));
    run = i + 1;
    if (c == '@') {
      out += "@@";
    } else if (c == '\t' || c == 0x7f) {
      // Inside a field they part two words.
      out += ' ';
    } else if (c >= 0x80) {
      out += cp437Utf8(c);
    }
  }
  if (last > run) out.append(reinterpret_cast<const char*>(bytes + run), static_cast<size_t>(last - run));
}

}  // namespace

void appendGedcomText(std::string& out, const uint8_t* bytes, int length) {
  int first, last;
  trimmedRange(bytes, length, first, last);
  if (plainRange(bytes, length, first, last)) {
    out.append(reinterpret_cast<const char*>(bytes + first), static_cast<size_t>(last - first));
  } else {
    appendConverted(out, bytes, first, last);
  }
}

std::string_view gedcomView(const uint8_t* bytes, int length, std::string& spare) {
  int first, last;
  trimmedRange(bytes, length, first, last);
  if (plainRange(bytes, length, first, last))
    return {reinterpret_cast<const char*>(bytes + first), static_cast<size_t>(last - first)};
  spare.clear();
  appendConverted(spare, bytes, first, last);
  return spare;
}

std::string_view gedcomPlace(const uint8_t* bytes, const int* lengths, int parts, GedcomPlaceRoom& room) {
  int total = 0;
  for (int k = 0; k < parts; ++k) total += lengths[k];
  if (paddingStart(bytes, total) == 0) return {};
  bool plain = total >= 8 && total + 2 * parts <= static_cast<int>(sizeof room.plain);
  for (int at = 0; plain && at < total; at += 8) plain = plainWord(bytes + std::min(at, total - 8));
  if (!plain) {
    room.converted.clear();
    appendGedcomParts(room.converted, bytes, lengths, parts, ", ", true);
    return room.converted;
  }
  // Each part is its bytes without the blanks around them, an empty one
  // kept between its commas, the blank after a last comma dropped.
  char* p = room.plain;
  for (int k = 0; k < parts; bytes += lengths[k], ++k) {
    if (k > 0) {
      *p++ = ',';
      *p++ = ' ';
    }
    int first = 0, last = paddingStart(bytes, lengths[k]);
    while (first < last && bytes[first] == ' ') ++first;
    std::memcpy(p, bytes + first, static_cast<size_t>(last - first));
    p += last - first;
  }
  if (p[-1] == ' ') --p;
  return {room.plain, static_cast<size_t>(p - room.plain)};
}

namespace {

#if defined(__SSE2__)
using fieldBytes::classify16;

// The bits of the bytes [at, at + length) of the record (length up to 64,
// the record 16 bytes or longer), bit 0 the byte at `at`: bytes that are
// no blank, and special bytes. Sixteen bytes are looked at at a time, from
// within the record.
[[gnu::always_inline]] inline void fieldBits(const GedcomRecordBits& r, int at, int length, uint64_t& text,
                                             uint64_t& special) {
  text = special = 0;
  for (int k = 0; k < length; k += 16) {
    int start = at + k;
    int base = start + 16 <= r.length ? start : r.length - 16;
    unsigned blanks, odd;
    classify16(r.record + base, blanks, odd);
    int before = start - base;
    text |= static_cast<uint64_t>((~blanks & 0xffffu) >> before) << k;
    special |= static_cast<uint64_t>(odd >> before) << k;
  }
  uint64_t mask = length >= 64 ? ~0ull : (1ull << length) - 1;
  text &= mask;
  special &= mask;
}

bool bitsFit(const GedcomRecordBits& r, int length) { return r.length >= 16 && length <= 64; }
#else
bool bitsFit(const GedcomRecordBits&, int) { return false; }
#endif

}  // namespace

std::string_view fieldBytes::longerView(const GedcomRecordBits& r, int at, int length, std::string& spare) {
#if defined(__SSE2__)
  if (length > 16 && bitsFit(r, length)) {
    uint64_t text, special;
    fieldBits(r, at, length, text, special);
    if (special == 0) {
      // Letters and blanks only: the text between its first and last letter.
      if (text == 0) return {};
      int first = std::countr_zero(text), last = 64 - std::countl_zero(text);
      return {reinterpret_cast<const char*>(r.record + at + first), static_cast<size_t>(last - first)};
    }
  }
#endif
  return gedcomView(r.record + at, length, spare);
}

std::string_view gedcomPlace(const GedcomRecordBits& r, int at, GedcomPlaceRoom& room) {
  const uint8_t* bytes = r.record + at;
#if defined(__SSE2__)
  // Its 42 bytes as the sixteen at 0, at 16 and at 26.
  unsigned blanks[3], special[3];
  classify16(bytes, blanks[0], special[0]);
  classify16(bytes + 16, blanks[1], special[1]);
  classify16(bytes + 26, blanks[2], special[2]);
  if ((special[0] | special[1] | special[2]) == 0) {
    uint64_t text = (~blanks[0] & 0xffffull) | (~blanks[1] & 0xffffull) << 16 |
                    ((~blanks[2] & 0xffffull) >> 6) << 32;
    if (text == 0) return {};
    char* p = room.plain;
    auto part = [&](int from, int length) {
      uint64_t bits = (text >> from) & ((1ull << length) - 1);
      if (bits == 0) return;
      int first = std::countr_zero(bits);
      unsigned n = static_cast<unsigned>(64 - std::countl_zero(bits) - first);  // 1 to 18
      const uint8_t* s = bytes + from + first;
      // In pieces that overlap and stay inside the part.
      if (n >= 8) {
        std::memcpy(p, s, 8);
        std::memcpy(p + n - 8, s + n - 8, 8);
        if (n > 16) std::memcpy(p + 8, s + 8, 8);
      } else if (n >= 4) {
        std::memcpy(p, s, 4);
        std::memcpy(p + n - 4, s + n - 4, 4);
      } else {
        p[0] = static_cast<char>(s[0]);
        p[n / 2] = static_cast<char>(s[n / 2]);
        p[n - 1] = static_cast<char>(s[n - 1]);
      }
      p += n;
    };
    part(0, kPlaceParts[0]);
    *p++ = ',';
    *p++ = ' ';
    part(kPlaceParts[0], kPlaceParts[1]);
    *p++ = ',';
    *p++ = ' ';
    part(kPlaceParts[0] + kPlaceParts[1], kPlaceParts[2]);
    if (p[-1] == ' ') --p;
    return {room.plain, static_cast<size_t>(p - room.plain)};
  }
#endif
  return gedcomPlace(bytes, kPlaceParts, 3, room);
}

namespace {

// A place the cache does not hold: found, and kept in `entry` in the place
// of what it held.
[[gnu::noinline]] std::string_view placeMet(const GedcomRecordBits& r, int at, GedcomPlaceRoom& room,
                                            GedcomPlaceCache::Entry& entry) {
  std::string_view text = gedcomPlace(r, at, room);
  // Only a text of room.plain, or none, is kept; a converted one is rare
  // and made again.
  if (!text.empty() && text.data() != room.plain) return text;
  std::memcpy(entry.words, r.record + at, sizeof entry.words);
  std::memcpy(&entry.tail, r.record + at + sizeof entry.words, sizeof entry.tail);
  entry.used = true;
  entry.size = static_cast<uint8_t>(text.size());
  if (!text.empty()) std::memcpy(entry.text, room.plain, sizeof entry.text);
  return text;
}

}  // namespace

std::string_view gedcomPlace(const GedcomRecordBits& r, int at, GedcomPlaceRoom& room, GedcomPlaceCache& cache) {
  static_assert(GedcomPlaceCache::kBytes == kPlaceParts[0] + kPlaceParts[1] + kPlaceParts[2]);
  static_assert(GedcomPlaceCache::kBytes == 5 * 8 + 2);
  const uint8_t* bytes = r.record + at;
  uint64_t w0, w1, w2, w3, w4;
  uint16_t tail;
  std::memcpy(&w0, bytes, 8);
  std::memcpy(&w1, bytes + 8, 8);
  std::memcpy(&w2, bytes + 16, 8);
  std::memcpy(&w3, bytes + 24, 8);
  std::memcpy(&w4, bytes + 32, 8);
  std::memcpy(&tail, bytes + 40, 2);
  // The words mixed by a multiplication, its top bits the entry.
  uint64_t h = (w0 ^ (w1 << 1) ^ (w2 << 2) ^ (w3 << 3) ^ w4 ^ tail) * 0x9e3779b97f4a7c15ull;
  GedcomPlaceCache::Entry& entry = cache.entries[h >> 58];
  static_assert(sizeof cache.entries / sizeof cache.entries[0] == 64);
  const uint64_t* k = entry.words;
  if (entry.used && ((k[0] ^ w0) | (k[1] ^ w1) | (k[2] ^ w2) | (k[3] ^ w3) | (k[4] ^ w4) | (entry.tail ^ tail)) == 0) {
    if (entry.size == 0) return {};
    // Most places are short: half the room is copied for them.
    constexpr size_t kHalf = sizeof room.plain / 2;
    std::memcpy(room.plain, entry.text, kHalf);
    if (entry.size > kHalf) std::memcpy(room.plain + kHalf, entry.text + kHalf, kHalf);
    return {room.plain, entry.size};
  }
  return placeMet(r, at, room, entry);
}

size_t textHash(std::string_view t) {
  constexpr uint64_t kMix = 0xff51afd7ed558ccdull;
  uint64_t h = t.size() * 0x9e3779b97f4a7c15ull;
  auto mix = [&](uint64_t w) {
    h = (h ^ w) * kMix;
    h ^= h >> 32;
  };
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    mix(w);
  }
  if (i < t.size()) {
    uint64_t w = 0;
    if (t.size() >= 8) {
      // The last eight bytes, the ones before them again.
      std::memcpy(&w, t.data() + t.size() - 8, 8);
    } else {
      for (size_t k = 0; k < t.size(); ++k) w |= static_cast<uint64_t>(static_cast<uint8_t>(t[k])) << (8 * k);
    }
    mix(w);
  }
  return static_cast<size_t>(h ^ (h >> 29));
}

bool gedcomBlank(const uint8_t* bytes, int length) {
  // Fields never filled in are blanks: eight of them at a time.
  int i = 0;
  for (uint64_t word; i + 8 <= length; i += 8) {
    std::memcpy(&word, bytes + i, 8);
    if (word != 0x2020202020202020ull) break;
  }
  for (; i < length; ++i)
    if (!blankOrControl(bytes[i])) return false;
  return true;
}

std::string gedcomText(const uint8_t* bytes, int length) {
  std::string out;
  appendGedcomText(out, bytes, length);
  return out;
}

namespace {

bool continuation(uint8_t c) { return (c & 0xC0) == 0x80; }

// How much of `text` fits in `room` bytes and may be cut there: never
// inside a UTF-8 letter or an "@@", and only between two non-blanks.
size_t cutPoint(std::string_view text, size_t room) {
  if (text.size() <= room) return text.size();
  auto good = [&](size_t at) {
    if (at == 0 || at >= text.size()) return false;
    if (continuation(static_cast<uint8_t>(text[at]))) return false;
    if (text[at] == ' ' || text[at - 1] == ' ') return false;
    // An "@@" pair stays whole: count the @ run before the cut.
    size_t run = 0;
    while (run < at && text[at - 1 - run] == '@') ++run;
    return run % 2 == 0;
  };
  for (size_t at = room; at > room / 2; --at)
    if (good(at)) return at;
  // Blanks all the way: cut anywhere a letter ends.
  size_t at = room;
  while (at > 1 && continuation(static_cast<uint8_t>(text[at]))) --at;
  return at;
}

}  // namespace

namespace {

// The block's first `size` bytes to the file, unless a write failed before.
void handOver(GedcomOut& out, size_t size) {
  if (out.error != 0) return;
  out.error = writeAllTo(out.fd, out.block.data(), size);
  if (out.error != 0) return;
  const long long before = out.written;
  out.written += static_cast<long long>(size);
  if (out.flushedAtEnd) out.error = startWritebackPast(out.fd, before, out.written);
}

}  // namespace

namespace lineWriting {

void makeRoom(GedcomOut& out) {
  size_t size = (out.fd < 0 ? kBytesBlock : kBlock) + kLineRoom;
  if (out.block.size() < size) out.block.resize(size);
  out.blockSize = out.block.size();
  if (out.used + kLineRoom > out.block.size()) handOverBlock(out);
}

void handOverBlock(GedcomOut& out) {
  if (out.fd < 0 || out.used < kBlock) return gedcomFlush(out);
  // A whole block goes out and the few bytes past it wait for the next:
  // writes that begin and end at whole blocks of the file let the page
  // cache keep large pages, which costs the kernel less, now and at the
  // flush.
  size_t size = kBlock - static_cast<size_t>(out.written % static_cast<long long>(kBlock));
  handOver(out, size);
  out.used -= size;
  std::memmove(out.block.data(), out.block.data() + size, out.used);
}

namespace {

// The digits of v, ending at `end`: where they start.
char* putDigits(char* end, unsigned long v) {
  char* at = end;
  while (v >= 100) {
    at -= 2;
    std::memcpy(at, kDigitPairs.pair + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs.pair + 2 * v, 2);
  } else {
    *--at = static_cast<char>('0' + v);
  }
  return at;
}

}  // namespace

char* putLongNumber(char* p, long n) {
  unsigned long v = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  if (n < 0) *p++ = '-';
  char digits[20];
  char* end = digits + sizeof digits;
  char* at = putDigits(end, v);
  put(p, std::string_view(at, static_cast<size_t>(end - at)));
  return p;
}

}  // namespace lineWriting

namespace {

using namespace lineWriting;

// One text line of a value: the first piece under `tag`, the rest in CONC.
void textLine(GedcomOut& out, int level, std::string_view tag, std::string_view text,
              int next) {
  size_t head = 2 + tag.size() + 1 + (level >= 10 ? 1 : 0);
  size_t room = kGedcomLineMax - head;
  size_t cut = cutPoint(text, room);
  oneLine(out, level, tag, text.substr(0, cut));
  text.remove_prefix(cut);
  size_t concRoom = kGedcomLineMax - (2 + 5 + (next >= 10 ? 1 : 0));
  while (!text.empty()) {
    cut = cutPoint(text, concRoom);
    oneLine(out, next, "CONC", text.substr(0, cut));
    text.remove_prefix(cut);
  }
}

}  // namespace

void gedcomFlush(GedcomOut& out) {
  if (out.used == 0) return;
  if (out.fd < 0) out.bytes.append(out.block.data(), out.used);
  else handOver(out, out.used);
  out.used = 0;
}

void gedcomAppend(GedcomOut& out, std::string_view lines) {
  while (!lines.empty()) {
    char* p = room(out);
    // As much as the block holds past its room for a line: most kept
    // texts in one copy.
    size_t take = std::min(lines.size(), out.block.size() - out.used);
    std::memcpy(p, lines.data(), take);
    lines.remove_prefix(take);
    done(out, p + take);
  }
}

void gedcomLine(GedcomOut& out, int level, std::string_view tag, std::string_view value) {
  size_t nl = value.find('\n');
  if (nl == std::string_view::npos && value.size() + tag.size() + 4 <= kGedcomLineMax) {
    oneLine(out, level, tag, value);
    return;
  }
  textLine(out, level, tag, value.substr(0, nl), level + 1);
  while (nl != std::string_view::npos) {
    value.remove_prefix(nl + 1);
    nl = value.find('\n');
    textLine(out, level + 1, "CONT", value.substr(0, nl), level + 1);
  }
}

void lineWriting::longField(GedcomOut& out, int level, std::string_view tag, std::string_view value) {
  textLine(out, level, tag, value, level + 1);
}

void lineWriting::longLine(GedcomOut& out, int level, std::string_view tag, std::string_view value,
                           int concLevel) {
  textLine(out, level, tag, value, concLevel);
}

void gedcomRecord(GedcomOut& out, std::string_view xref, std::string_view tag) {
  char* p = room(out);
  put(p, "0 @");
  put(p, xref);
  put(p, "@ ");
  put(p, tag);
  put(p, '\n');
  done(out, p);
}

void gedcomPointer(GedcomOut& out, int level, std::string_view tag, std::string_view xref) {
  char* p = room(out);
  putLevel(p, level);
  put(p, ' ');
  put(p, tag);
  put(p, " @");
  put(p, xref);
  put(p, "@\n");
  done(out, p);
}

}  // namespace klg
