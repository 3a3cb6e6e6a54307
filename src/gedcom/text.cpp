#include "gedcom/text.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/files/files.h"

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

}  // namespace

void appendGedcomText(std::string& out, const uint8_t* bytes, int length) {
  int first = 0, last = length;
  // The padding of a field, eight blanks at a time.
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  for (uint64_t word; last >= 8; last -= 8) {
    std::memcpy(&word, bytes + last - 8, 8);
    if (word != kBlanks) break;
  }
  while (last > 0 && blankOrControl(bytes[last - 1])) --last;
  while (first < last && blankOrControl(bytes[first])) ++first;
  // Plain letters go on in runs; only "@", control bytes and the upper
  // half of the code page need a byte of their own.
  int run = first;
  for (int i = first; i < last; ++i) {
    // Eight plain letters at a time: none of the upper half, none below a
    // blank, no "@" and no code 127.
    while (i + 8 <= last) {
      uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
      auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
      if ((w & kHigh) || ((w - 0x2020202020202020ull) & kHigh) || hasZero(w ^ (kOnes * '@')) ||
          hasZero(w ^ (kOnes * 0x7f)))
        break;
      i += 8;
    }
    if (i >= last) break;
    uint8_t c = bytes[i];
    if (kPlain.plain[c]) continue;
    if (i > run) out.append(reinterpret_cast<const char*>(bytes + run), static_cast<size_t>(i - run));
    run = i + 1;
    if (c == '@') {
      out += "@@";
    } else if (c >= 0x80) {
      out += cp437Utf8(c);
    }
  }
  if (last > run) out.append(reinterpret_cast<const char*>(bytes + run), static_cast<size_t>(last - run));
}

std::string gedcomText(const uint8_t* bytes, int length) {
  std::string out;
  appendGedcomText(out, bytes, length);
  return out;
}

namespace {

constexpr size_t kBlock = 64 * 1024;

void appendLevel(std::string& s, int level) {
  if (level >= 10) s += static_cast<char>('0' + level / 10);
  s += static_cast<char>('0' + level % 10);
}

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

void oneLine(GedcomOut& out, int level, std::string_view tag, std::string_view value) {
  std::string& s = out.bytes;
  appendLevel(s, level);
  s += ' ';
  s += tag;
  if (!value.empty()) {
    s += ' ';
    s += value;
  }
  s += '\n';
  if (s.size() >= kBlock) gedcomFlush(out);
}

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
  if (out.fd < 0) return;
  if (out.error == 0) {
    out.error = writeAllTo(out.fd, out.bytes);
    if (out.error == 0) out.written += static_cast<long long>(out.bytes.size());
  }
  out.bytes.clear();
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

void gedcomRecord(GedcomOut& out, std::string_view xref, std::string_view tag) {
  std::string& s = out.bytes;
  s += "0 @";
  s += xref;
  s += "@ ";
  s += tag;
  s += '\n';
  if (s.size() >= kBlock) gedcomFlush(out);
}

void gedcomPointer(GedcomOut& out, int level, std::string_view tag, char kind, long number) {
  std::string& s = out.bytes;
  appendLevel(s, level);
  s += ' ';
  s += tag;
  s += " @";
  s += kind;
  char digits[24];
  int n = 0;
  unsigned long v = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (number < 0) digits[n++] = '-';
  while (n > 0) s += digits[--n];
  s += "@\n";
  if (s.size() >= kBlock) gedcomFlush(out);
}

void gedcomPointer(GedcomOut& out, int level, std::string_view tag, std::string_view xref) {
  std::string& s = out.bytes;
  appendLevel(s, level);
  s += ' ';
  s += tag;
  s += " @";
  s += xref;
  s += "@\n";
  if (s.size() >= kBlock) gedcomFlush(out);
}

}  // namespace klg
