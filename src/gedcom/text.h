// Text of the record files as GEDCOM values, and the writing of GEDCOM lines.
#pragma once
#include <cstdint>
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
  char plain[64];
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
// gedcomView and gedcomPlace of the record's bytes from `at` (0-based).
std::string_view gedcomView(const GedcomRecordBits& bits, int at, int length, std::string& spare);
std::string_view gedcomPlace(const GedcomRecordBits& bits, int at, const int* lengths, int parts,
                             GedcomPlaceRoom& room);
inline std::string gedcomText(std::string_view cp437) {
  return gedcomText(reinterpret_cast<const uint8_t*>(cp437.data()), static_cast<int>(cp437.size()));
}

// Where the lines go: a block is filled and handed to `fd` whenever it is
// full, or kept in `bytes` when fd is -1; gedcomFlush hands on the rest.
// The first failing write is kept in `error` and ends the writing.
struct GedcomOut {
  std::string bytes;
  int fd = -1;
  int error = 0;
  long long written = 0;  // bytes handed to fd so far
  std::vector<char> block;
  size_t used = 0;
};

void gedcomFlush(GedcomOut& out);
// Lines already made (by another GedcomOut), as they are.
void gedcomAppend(GedcomOut& out, std::string_view lines);
// "LEVEL TAG VALUE"; an empty value leaves the value out. Text lines of
// the value become CONT lines, and a line too long for a GEDCOM line goes
// on in CONC lines, split between two characters that are not blanks.
void gedcomLine(GedcomOut& out, int level, std::string_view tag, std::string_view value = {});
// The same for a value of one text line (field text, which holds no line
// ends), without looking for them.
void gedcomField(GedcomOut& out, int level, std::string_view tag, std::string_view value);
// "LEVEL @XREF@ TAG" of a record.
void gedcomRecord(GedcomOut& out, std::string_view xref, std::string_view tag);
void gedcomRecord(GedcomOut& out, char kind, long number, std::string_view tag);
// "LEVEL TAG NUMBER".
void gedcomNumber(GedcomOut& out, int level, std::string_view tag, long number);
// "LEVEL TAG @XREF@" of a pointer.
void gedcomPointer(GedcomOut& out, int level, std::string_view tag, std::string_view xref);
// The same to "@<kind><number>@", such as @I12@.
void gedcomPointer(GedcomOut& out, int level, std::string_view tag, char kind, long number);

// The longest GEDCOM line, terminator excluded.
inline constexpr int kGedcomLineMax = 255;

}  // namespace klg
