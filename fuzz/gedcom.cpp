// The GEDCOM export on record bytes from outside: the three record files,
// their counts and the export's options all come from the input, and the
// file written must keep the rules of GEDCOM whatever the records hold.
//
// Input: PED count, GRP count, ADR count (16-bit little-endian each, as the
// .DBI file could give them), one byte of options (bit 0 the selection,
// bit 1 inactive records skipped, bit 2 day-first dates, bits 3-4 the label
// style), the PED file's length and the GRP file's length (16-bit each),
// then the bytes of the PED, GRP and ADR files in that order.
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "gedcom/export.h"
#include "shared.h"

namespace klgfuzz {
namespace {

uint16_t take16(const uint8_t* data, size_t size, size_t at) {
  if (at + 1 >= size) return 0;
  return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The rules every export keeps: HEAD first, TRLR last, short lines with
// levels that step down freely and up by one, no control bytes, and every
// pointer naming a record of the file.
void checkGedcom(const std::string& ged) {
  if (ged.rfind("0 HEAD\n", 0) != 0) throw Finding("the file does not start with 0 HEAD");
  if (ged.size() < 7 || ged.compare(ged.size() - 7, 7, "0 TRLR\n") != 0)
    throw Finding("the file does not end with 0 TRLR");
  if (!validUtf8(ged)) throw Finding("the file is not UTF-8");
  std::set<std::string> records, pointers;
  int previous = -1;
  size_t at = 0;
  while (at < ged.size()) {
    size_t end = ged.find('\n', at);
    std::string_view line(ged.data() + at, end - at);
    at = end + 1;
    if (line.size() > 255) throw Finding("a line of " + std::to_string(line.size()) + " bytes");
    if (!line.empty() && line.back() == ' ') throw Finding("a trailing blank: " + std::string(line));
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20) throw Finding("a control byte in a line");
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos || sp == 0 || sp > 2) throw Finding("no level: " + std::string(line));
    int level = 0;
    for (size_t i = 0; i < sp; ++i) {
      if (line[i] < '0' || line[i] > '9') throw Finding("a bad level: " + std::string(line));
      level = level * 10 + (line[i] - '0');
    }
    if (level > previous + 1) throw Finding("a level jumps: " + std::string(line));
    previous = level;
    std::string_view rest = line.substr(sp + 1);
    if (level == 0 && !rest.empty() && rest[0] == '@') {
      size_t close = rest.find("@ ", 1);
      if (close == std::string_view::npos) throw Finding("a bad record: " + std::string(line));
      if (!records.insert(std::string(rest.substr(1, close - 1))).second)
        throw Finding("a record twice: " + std::string(line));
      continue;
    }
    size_t vs = rest.find(' ');
    if (vs == std::string_view::npos) continue;
    std::string_view value = rest.substr(vs + 1);
    if (value.size() > 2 && value.front() == '@' && value.back() == '@' &&
        value.find('@', 1) == value.size() - 1)
      pointers.insert(std::string(value.substr(1, value.size() - 2)));
  }
  for (const std::string& p : pointers)
    if (!records.count(p)) throw Finding("a pointer to no record: @" + p + "@");
}

void fuzzGedcom(const uint8_t* data, size_t size) {
  if (size < 11) return;
  klg::GedcomSource src;
  size_t pedLength = take16(data, size, 7), grpLength = take16(data, size, 9);
  std::string_view rest(reinterpret_cast<const char*>(data) + 11, size - 11);
  std::string_view ped = rest.substr(0, std::min(pedLength, rest.size()));
  rest.remove_prefix(ped.size());
  std::string_view grp = rest.substr(0, std::min(grpLength, rest.size()));
  rest.remove_prefix(grp.size());
  src.ped = {nullptr, ped, static_cast<int16_t>(take16(data, size, 0))};
  src.grp = {nullptr, grp, static_cast<int16_t>(take16(data, size, 2))};
  src.adr = {nullptr, rest, static_cast<int16_t>(take16(data, size, 4))};
  uint8_t options = data[6];
  klg::GedcomOptions o;
  o.selection = options & 1;
  o.skipInactive = options & 2;
  o.dayFirst = options & 4;
  const char* styles[] = {"LDS", "CHR", "OTHER", ""};
  src.religiousStyle = styles[(options >> 3) & 3];
  src.labels = {"L0", "L1", "", "L3", "L4", "L5", "L6", "L7", "", "L9", "L10", "L11", "L12"};
  src.databaseName = "FUZZ";
  src.selected = {1, 2, 3, 5, 8, 13, -4, 0, 32767};
  klg::GedcomOut out;
  klg::GedcomWarnings warnings;
  int code = klg::writeGedcom(src, o, out, warnings);
  if (code != 0) throw Finding("the export failed on bytes in memory: code " + std::to_string(code));
  checkGedcom(out.bytes);
}

const Registration kHarness{"gedcom", fuzzGedcom};

}  // namespace
}  // namespace klgfuzz
