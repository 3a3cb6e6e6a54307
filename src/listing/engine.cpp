#include "listing/engine.h"

#include <algorithm>
#include <cstring>

#include "app/config.h"
#include "app/module.h"
#include "console/keyentry.h"
#include "console/text.h"
#include "db/records.h"
#include "db/slots.h"
#include "drivers/formats.h"
#include "output/output.h"
#include "platform/files/records.h"

namespace klg {
namespace {

// Catalogue entries: heading in columns 1-25, width in 26-27, type in 28,
// mask from 29.
constexpr size_t kWidthAt = 25, kTypeAt = 27, kMaskAt = 28;
constexpr int kLastCatalogSlot = 87;
constexpr int kLongHeading = 19;

const char* const kNumberHeadingMask = "\\   \\ ";
const std::string kLineEnd = "\r\n";
const std::string kSeparatorLine = "----------\r\n";

// A text field of `width` - 1 characters and a separating blank.
std::string textMask(int width) {
  return "\\" + std::string(static_cast<size_t>(width - 3), ' ') + "\\ ";
}

std::string firstChars(const std::string& text, int n) {
  std::string t = text.substr(0, static_cast<size_t>(n));
  t.resize(static_cast<size_t>(n), ' ');
  return t;
}

int entryWidth(const std::string& entry) {
  if (entry.size() < kWidthAt + 2) return 0;
  long w = readInteger(entry.substr(kWidthAt, 2));
  return w < 0 ? 0 : static_cast<int>(w);
}

bool isFieldStart(const std::string& mask, size_t i, size_t& length) {
  char c = mask[i];
  if (c == '!') {
    length = 1;
    return true;
  }
  if (c == '#') {
    size_t j = i;
    while (j < mask.size() && mask[j] == '#') ++j;
    length = j - i;
    return true;
  }
  if (c == '\\') {
    size_t j = i + 1;
    while (j < mask.size() && mask[j] == ' ') ++j;
    if (j < mask.size() && mask[j] == '\\') {
      length = j - i + 1;
      return true;
    }
  }
  return false;
}

// Writes the number right-aligned in `positions` columns, or with "%"
// before it when it is wider; returns the end.
char* writeNumberPicture(char* at, long value, size_t positions) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* digits = decimalDigits(value, end);
  auto size = static_cast<size_t>(end - digits);
  if (size > positions) {
    *at++ = '%';
  } else {
    fillShort(at, ' ', positions - size);
    at += positions - size;
  }
  copyShort(at, digits, size);
  return at + size;
}

// Writes the first n characters of the value, blank-padded to n.
char* writeFirstChars(char* at, std::string_view value, size_t n) {
  size_t taken = value.size() < n ? value.size() : n;
  copyShort(at, value.data(), taken);
  fillShort(at + taken, ' ', n - taken);
  return at + n;
}

// A mask's own text around its field: mostly none or one character.
char* writeMaskText(char* at, const std::string& text) {
  copyShort(at, text.data(), text.size());
  return at + text.size();
}

void fixedColumn(ItemLook& look, int width, const std::string& heading) {
  look.width = width;
  look.mask = textMask(width);
  look.numeric = false;
  look.heading = heading;
}

// Listing type 4 with the preparer format 5 or the comment format 6.
void preparerOrComment(const Module& m, int slot, ItemLook& look) {
  if (m.listingType != 4) return;
  if (m.fmt.current == 5) {
    switch (slot) {
      case 30: case 34: fixedColumn(look, 19, " "); break;
      case 28: case 29: case 32: case 33: fixedColumn(look, 31, " "); break;
      case 27: fixedColumn(look, 31, "Preparer #1 Name and Address"); break;
      case 31: fixedColumn(look, 31, "Preparer #2 Name and Address"); break;
      default: break;
    }
  } else if (m.fmt.current == 6) {
    switch (slot) {
      case 27: case 31: fixedColumn(look, 56, "Sources of Information"); break;
      case 28: case 33: fixedColumn(look, 41, "Other Marriages"); break;
      case 29: case 32: fixedColumn(look, 31, "Necessary Explanations"); break;
      default: break;
    }
  }
}

// The records a listed record set is printed from, by file; nullptr for a
// group or an address a person does not link to.
struct RecordSet {
  const uint8_t* rec[4] = {};
  const uint8_t* of(DbFile file) const { return rec[static_cast<int>(file)]; }
};

// How an item's value goes into its field, where the field keeps its
// size whatever the value: its first characters, its first character, a
// number right-aligned (unless too wide), a number's sign. None: through
// the mask alone.
enum class Fill : uint8_t { None, Text, FirstChar, Number, Sign };

// One item of the print order as a record prints it, worked out once a run.
struct RecordItem {
  bool lineBreak = false;
  int width = 0;
  bool numeric = false;
  MaskPlan mask;
  ListedSlot source;
  Fill fill = Fill::None;
  // For a field the value fills in place: the item with its field blank.
  std::string shape;
  size_t fieldAt = 0;  // where its field stands in the record's shape
  // What laying the value into the shape comes to for each source, worked
  // out once: most values are some bytes of a record, or a run of one
  // character, or nothing (a blank over the blank field).
  struct Lay {
    enum class Op : uint8_t { Nothing, CopyBytes, CopyRun, Value } op = Op::Value;
    const char* run = nullptr;  // CopyRun
    int offset = 0;             // CopyBytes: 0-based, in the record
    size_t count = 0;
  };
  Lay own, linked;
};

struct Page {
  std::vector<int> order;
  std::vector<RecordItem> items;
  std::string info;                   // format-information text
  int column = 0;
  // A record's lines, in storage sized once for the longest record: they go
  // to the channel in one write, which meets the channel's hand-over to the
  // file at the same page eject as item by item, since a page stays far
  // below the size that hands over.
  std::string record;
  size_t recordSize = 0;
  struct HeadingPiece {
    bool lineEnd;  // a line end that a heading too wide for the line made
    std::string text;
  };
  std::vector<HeadingPiece> headingPieces;  // the column headings as written
  // The column headings with their line end and separator line, as one
  // text, and the lines they take.
  std::string headingBlock;
  int headingLines = 0;
  std::string top;       // the page heading of the page begun last
  std::string topStart;  // its text before the date
  RecordSet lastRead;  // the record of each file looked at last
  // Every record takes the same bytes but for the values, as long as each
  // item's field keeps its size: the record with all fields blank, and the
  // lines it counts.
  bool shaped = false;
  std::string recordShape;
  int shapeLines = 0;
  // What a record set lays into the shape, by the linked records it has
  // (bit 0 a group, bit 1 an address): the shape with the runs of one
  // character already in it, the bytes each field takes from a record, and
  // the items whose value is worked out at each record.
  struct FieldCopy {
    uint32_t at;
    uint16_t from;  // 0-based, in the record
    uint16_t count;
    uint8_t file;
  };
  struct Layout {
    std::string shape;
    std::vector<FieldCopy> copies;
    std::vector<const RecordItem*> values;
  };
  Layout layouts[4];
};

int linkedKey(const RecordSet& records) {
  return (records.of(DbFile::Grp) ? 1 : 0) | (records.of(DbFile::Adr) ? 2 : 0);
}

// The value a slot holds for the record set, as the fillers would leave
// it: the bytes of a field, a number, or a run of one character.
struct SlotValue {
  std::string_view text;
  long number = 0;
  bool isNumber = false;
};

// Inlined: a listing takes some thirty values a record.
[[gnu::always_inline]] inline SlotValue valueOf(const Module& m, const ListedSlot& listed,
                                                const RecordSet& records) {
  static constexpr char kBlanks[] = "          ", kStars[] = "**********";
  const ListedSlot::Source& source = records.of(listed.linked.file) ? listed.linked : listed.own;
  const SlotSource& cell = source.cell;
  const uint8_t* rec = records.of(source.file);
  SlotValue v;
  switch (cell.kind) {
    case SlotSource::Kind::Text:
      v.text = std::string_view(reinterpret_cast<const char*>(rec) + cell.pos - 1, cell.len);
      break;
    case SlotSource::Kind::Number:
      v.number = fieldInt16(rec, cell.pos);
      v.isNumber = true;
      break;
    case SlotSource::Kind::CommentLink: {
      int16_t link = fieldInt16(rec, cell.pos);
      v.number = link > m.cfg.grpCount ? 0 : link;
      v.isNumber = true;
      break;
    }
    case SlotSource::Kind::Repeated:
      v.text = std::string_view(cell.fixed == '*' ? kStars : kBlanks, std::min<size_t>(cell.len, 10));
      break;
    case SlotSource::Kind::Blank: v.text = std::string_view(kBlanks, 1); break;
  }
  return v;
}

void put(Page& p, std::string_view bytes) {
  std::memcpy(p.record.data() + p.recordSize, bytes.data(), bytes.size());
  p.recordSize += bytes.size();
}

const std::string& separatorStyle(const Module& m) { return m.cfg.pi[59]; }

// Moves the column past an item of `width`; true when the line ends first
// because the item does not fit on it.
bool lineEndsBefore(int& column, int width, int lineWidth) {
  column += width;
  if (column <= lineWidth) return false;
  column = width;
  return true;
}

// Moves the column past an item of `width`, ending the line first when the
// item does not fit on it.
void advance(Module& m, Page& p, int width) {
  if (lineEndsBefore(p.column, width, m.out.lineWidth)) {
    ++m.out.pageLine;
    put(p, kLineEnd);
  }
}

// A number that fits its field: the item's shape, and the digits at the
// field's end. False for a number too wide, which the mask writes.
bool placeNumberInShape(Page& p, const RecordItem& item, long number) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* digits = decimalDigits(number, end);
  auto size = static_cast<size_t>(end - digits);
  if (size > item.mask.length) return false;
  char* start = p.record.data() + p.recordSize;
  copyShort(start, item.shape.data(), item.shape.size());
  copyShort(start + item.mask.before.size() + item.mask.length - size, digits, size);
  p.recordSize += item.shape.size();
  return true;
}

// A line-break item fills the rest of the line with the first character of
// its slot.
void placeLineBreak(Module& m, Page& p, const SlotValue& value) {
  advance(m, p, m.out.lineWidth - p.column);
  p.record[p.recordSize++] = value.text.empty() ? ' ' : value.text[0];
}

// Each item is written straight from the records, as its slot would hold
// it: the slots themselves are not filled.
void placeRecordItem(Module& m, Page& p, const RecordItem& item, const RecordSet& records) {
  SlotValue v = valueOf(m, item.source, records);
  if (item.lineBreak) {
    placeLineBreak(m, p, v);
    return;
  }
  advance(m, p, item.width);
  char* const start = p.record.data() + p.recordSize;
  const MaskPlan& plan = item.mask;
  if (item.numeric) {
    long number = v.isNumber ? v.number : readInteger(v.text);
    if (plan.kind == '#' && placeNumberInShape(p, item, number)) return;
    p.recordSize += writeMaskedNumber(start, plan, number);
    return;
  }
  char digits[24];
  std::string_view value = v.text;
  if (v.isNumber) {
    char* end = digits + sizeof digits;
    char* at = decimalDigits(v.number, end);
    if (v.number >= 0) *--at = ' ';
    value = std::string_view(at, static_cast<size_t>(end - at));
  }
  if (plan.kind != '\\') {
    p.recordSize += writeMasked(start, plan, value, false);
    return;
  }
  // Most items are texts in a field of blanks: the item's shape, and the
  // value's first characters over its field.
  copyShort(start, item.shape.data(), item.shape.size());
  copyShort(start + plan.before.size(), value.data(), std::min(value.size(), plan.length));
  p.recordSize += item.shape.size();
}

RecordItem recordItem(const Module& m, int slot) {
  RecordItem item;
  item.source = listedSlot(m, slot);
  item.lineBreak = slot > kLastCatalogSlot;
  ItemLook look = describeItem(m, slot, 0, false);
  item.width = look.width;
  item.numeric = look.numeric;
  item.mask = planMask(look.mask);
  const MaskPlan& plan = item.mask;
  bool text = plan.kind == '\\' || plan.kind == '#';
  if (item.lineBreak) item.fill = Fill::FirstChar;
  else if (!item.numeric && text) item.fill = Fill::Text;
  else if (plan.kind == '!') item.fill = item.numeric ? Fill::Sign : Fill::FirstChar;
  else if (item.numeric && plan.kind == '#') item.fill = Fill::Number;
  if (item.fill != Fill::None && !item.lineBreak)
    item.shape = plan.before + std::string(plan.length, ' ') + plan.after;
  return item;
}

// The record with every field blank, laid out as placing its items lays
// it out; a line-break item's one character counts as its field.
void composeRecordShape(const Module& m, Page& p) {
  p.shaped = !p.items.empty();
  int column = 0;
  std::string& shape = p.recordShape;
  for (RecordItem& item : p.items) {
    if (item.fill == Fill::None) p.shaped = false;
    int width = item.lineBreak ? m.out.lineWidth - column : item.width;
    if (lineEndsBefore(column, width, m.out.lineWidth)) {
      shape += kLineEnd;
      ++p.shapeLines;
    }
    item.fieldAt = shape.size() + (item.lineBreak ? 0 : item.mask.before.size());
    shape += item.lineBreak ? std::string(" ") : item.shape;
  }
  shape += kLineEnd;
  ++p.shapeLines;
  const std::string& style = separatorStyle(m);
  if (style == "S") {
    shape += kLineEnd;
    ++p.shapeLines;
  } else if (style != "N") {
    shape += kSeparatorLine;
    ++p.shapeLines;
  }
}

// How the value of one source goes into the item's field of the shape.
RecordItem::Lay layOf(const RecordItem& item, const SlotSource& cell) {
  using Op = RecordItem::Lay::Op;
  static constexpr char kBlanks[] = "          ", kStars[] = "**********";
  RecordItem::Lay lay;
  bool text = item.fill == Fill::Text, first = item.fill == Fill::FirstChar;
  if (!text && !first) return lay;
  size_t field = first ? 1 : item.mask.length;
  switch (cell.kind) {
    case SlotSource::Kind::Text:
      lay.op = Op::CopyBytes;
      lay.offset = cell.pos - 1;
      lay.count = std::min<size_t>(cell.len, field);
      break;
    case SlotSource::Kind::Repeated:
      lay.op = cell.fixed == ' ' ? Op::Nothing : Op::CopyRun;
      lay.run = cell.fixed == '*' ? kStars : kBlanks;
      lay.count = std::min<size_t>(std::min<size_t>(cell.len, 10), field);
      if (cell.fixed != ' ' && cell.fixed != '*') lay.op = Op::Value;
      break;
    case SlotSource::Kind::Blank: lay.op = Op::Nothing; break;
    default: break;  // numbers: through their text
  }
  return lay;
}

// The layout of the record sets whose linked records `key` names.
void composeLayout(Page& p, int key) {
  using Op = RecordItem::Lay::Op;
  Page::Layout& layout = p.layouts[key];
  layout.shape = p.recordShape;
  for (const RecordItem& item : p.items) {
    DbFile linkedFile = item.source.linked.file;
    bool linked = linkedFile == DbFile::Ped || (linkedFile == DbFile::Grp && (key & 1)) ||
                  (linkedFile == DbFile::Adr && (key & 2));
    const RecordItem::Lay& lay = linked ? item.linked : item.own;
    DbFile file = linked ? linkedFile : item.source.own.file;
    switch (lay.op) {
      case Op::Nothing: break;
      case Op::CopyRun: layout.shape.replace(item.fieldAt, lay.count, lay.run, lay.count); break;
      case Op::CopyBytes:
        layout.copies.push_back({static_cast<uint32_t>(item.fieldAt), static_cast<uint16_t>(lay.offset),
                                 static_cast<uint16_t>(lay.count), static_cast<uint8_t>(file)});
        break;
      case Op::Value: layout.values.push_back(&item); break;
    }
  }
}

// Lays the value of an item that is worked out at each record into its
// field at `at`; false when a number is too wide for its field.
bool layValue(const Module& m, const RecordItem& item, const RecordSet& records, char* at) {
  SlotValue v = valueOf(m, item.source, records);
  char digits[24];
  char* const end = digits + sizeof digits;
  if (item.fill == Fill::Number || item.fill == Fill::Sign) {
    long number = v.isNumber ? v.number : readInteger(v.text);
    if (item.fill == Fill::Sign) {
      *at = number < 0 ? '-' : ' ';
      return true;
    }
    char* first = decimalDigits(number, end);
    auto size = static_cast<size_t>(end - first);
    if (size > item.mask.length) return false;
    copyShort(at + item.mask.length - size, first, size);
    return true;
  }
  std::string_view value = v.text;
  if (v.isNumber) {
    char* first = decimalDigits(v.number, end);
    if (v.number >= 0) *--first = ' ';
    value = std::string_view(first, static_cast<size_t>(end - first));
  }
  if (item.fill == Fill::FirstChar) *at = value.empty() ? ' ' : value[0];
  else copyShort(at, value.data(), std::min(value.size(), item.mask.length));
  return true;
}

// The values laid into the record's shape at `out`; false, with nothing
// counted, when a number is too wide for its field, which then shifts what
// follows.
bool layIntoShape(Module& m, const Page& p, const Page::Layout& layout, const RecordSet& records,
                  char* out) {
  for (const Page::FieldCopy& c : layout.copies)
    copyShort(out + c.at, reinterpret_cast<const char*>(records.rec[c.file]) + c.from, c.count);
  for (const RecordItem* item : layout.values)
    if (!layValue(m, *item, records, out + item->fieldAt)) return false;
  m.out.pageLine += p.shapeLines;
  return true;
}

// The column headings stand in the same columns on every page: the texts
// written for them, line ends included, are worked out for the first page.
void composeHeadings(const Module& m, Page& p) {
  int column = 0;
  for (int slot : p.order) {
    ItemLook look = describeItem(m, slot, column, true);
    column += look.width;
    if (column > m.out.lineWidth) {
      column = look.width;
      p.headingPieces.push_back({true, kLineEnd});
    }
    std::string text;
    appendMasked(text, planMask(look.mask), look.heading, false);
    p.headingPieces.push_back({false, text});
  }
}

// On the output channel an empty line is one line end: the printer codes
// before a heading take no line of their own.
void pageHeading(Module& m, Page& p) {
  ++m.out.pageNumber;
  std::string& top = p.top;
  if (p.topStart.empty())
    p.topStart = kLineEnd + kLineEnd + "Information from " + databaseName(m) + " Database, as of ";
  top.assign(p.topStart).append(m.pf.clock->date()).append(", Page:").append(numberField(m.out.pageNumber));
  top.append(p.info).append(kLineEnd).append(kLineEnd);
  outputWrite(m, top);
  m.out.pageLine = 4;
}

void columnHeadings(Module& m, Page& p) {
  if (p.order.empty()) return;
  if (p.headingPieces.empty()) {
    composeHeadings(m, p);
    for (const Page::HeadingPiece& piece : p.headingPieces) {
      if (piece.lineEnd) ++p.headingLines;
      p.headingBlock += piece.text;
    }
    p.headingBlock += kLineEnd;
    p.headingBlock += separatorStyle(m) == "L" ? "----------" : "";
    p.headingBlock += kLineEnd;
    p.headingLines += 2;
  }
  outputWrite(m, p.headingBlock);
  m.out.pageLine += p.headingLines;
}

// A record laid item by item through the masks, into the page's record.
void placeRecordItems(Module& m, Page& p, const RecordSet& records) {
  p.column = 0;
  p.recordSize = 0;
  for (const RecordItem& item : p.items) placeRecordItem(m, p, item, records);
  put(p, kLineEnd);
  ++m.out.pageLine;
  const std::string& style = separatorStyle(m);
  if (style == "S") {
    put(p, kLineEnd);
    ++m.out.pageLine;
  } else if (style != "N") {
    put(p, kSeparatorLine);
    ++m.out.pageLine;
  }
}

void endOfRecord(Module& m, Page& p) {
  if (m.out.pageLine < m.out.pageEjectLine) return;
  pageBreak(m);
  pageHeading(m, p);
  columnHeadings(m, p);
}

// A record that keeps its shape: a file's channel takes the shape where it
// keeps its bytes, and the values are laid into it there; any other gets
// the record from the page's. False when the record does not keep it.
bool printShapedRecord(Module& m, Page& p, const RecordSet& records) {
  const Page::Layout& layout = p.layouts[linkedKey(records)];
  const std::string& shape = layout.shape;
  if (char* room = outputRoom(m, shape)) {
    bool laid = layIntoShape(m, p, layout, records, room);
    // A record that does not keep the shape gives its room back unused.
    outputTake(m, laid ? shape.size() : 0);
    return laid;
  }
  std::memcpy(p.record.data(), shape.data(), shape.size());
  if (!layIntoShape(m, p, layout, records, p.record.data())) return false;
  outputWrite(m, std::string_view(p.record.data(), shape.size()));
  return true;
}

void printRecord(Module& m, Page& p, const RecordSet& records) {
  if (p.order.empty()) return;
  if (!p.shaped || !printShapedRecord(m, p, records)) {
    placeRecordItems(m, p, records);
    outputWrite(m, std::string_view(p.record.data(), p.recordSize));
  }
  endOfRecord(m, p);
}

DbFile fileOfListing(int type) {
  return type == 3 ? DbFile::Ped : type == 4 ? DbFile::Grp : DbFile::Adr;
}

// The record number of index i, or 0 when the index names none.
long recordNumberAt(const Module& m, const ListingRun& run, long i) {
  if (run.mode != SelectionMode::Array) return i;
  const ArrayEntry& e = m.arr.entry[static_cast<size_t>(i)];
  int type = m.listingType;
  long n = type == 3 ? e.ped : type == 4 ? e.grp : e.adr;
  if (n < 1 || n > recordCount(m, fileOfListing(type))) return 0;
  return n;
}

bool groupTypeFits(const Module& m, const uint8_t* rec) {
  if (m.listingType != 4) return true;
  switch (m.fmt.current) {
    case 3: return rec[0] == 'G';
    case 5: return rec[0] == 'P';
    case 6: return rec[0] == 'C';
    default: return true;
  }
}

bool inactiveFits(char choice, uint8_t flag) {
  if (choice == 'N') return flag != 'D' && flag != 'I';
  if (choice == 'D') return flag != 'A';
  return true;
}

const uint8_t* lookAtListed(Module& m, Page& p, DbFile file, long n) {
  RecordFile& f = file == DbFile::Grp ? m.db.grp : file == DbFile::Adr ? m.db.adr : m.db.ped;
  const uint8_t* rec = recordInRecentBlock(f, n);
  if (!rec) rec = lookAtRecord(m, file, n);
  p.lastRead.rec[static_cast<int>(file)] = rec;
  return rec;
}

// Prints record n when nothing excludes it; true when it was printed.
bool listRecord(Module& m, Page& p, const ListingRun& run, long n) {
  DbFile file = fileOfListing(m.listingType);
  const uint8_t* rec = lookAtListed(m, p, file, n);
  if (recordIsEmpty(rec)) return false;
  if (!groupTypeFits(m, rec)) return false;
  if (!inactiveFits(run.inactive, rec[1])) return false;
  RecordSet records;
  records.rec[static_cast<int>(file)] = rec;
  if (file == DbFile::Ped) {
    int16_t grp = fieldInt16(rec, 177);
    int16_t adr = fieldInt16(rec, 179);
    if (grp > 0) records.rec[static_cast<int>(DbFile::Grp)] = lookAtListed(m, p, DbFile::Grp, grp);
    if (adr > 0) records.rec[static_cast<int>(DbFile::Adr)] = lookAtListed(m, p, DbFile::Adr, adr);
  }
  printRecord(m, p, records);
  return true;
}

// The number of each record printed, shown as printNumberField shows it:
// mostly the one before it plus one, counted on in its text.
struct ShownNumber {
  char text[24];
  char* digits = nullptr;  // in `text`, with a blank before and after
  long value = 0;
};

// Adds one to the digits in place; false when they are all nines.
bool countOn(char* digits, char* end) {
  for (char* at = end - 1; at >= digits; --at) {
    if (*at != '9') {
      ++*at;
      return true;
    }
    *at = '0';
  }
  return false;
}

void showRecordNumber(Module& m, ShownNumber& shown, long n) {
  char* const end = shown.text + sizeof shown.text - 1;
  if (!shown.digits || n != shown.value + 1 || !countOn(shown.digits, end)) {
    *end = ' ';
    shown.digits = decimalDigits(n, end);
    shown.digits[-1] = ' ';
  }
  shown.value = n;
  print(m, std::string_view(shown.digits - 1, static_cast<size_t>(end + 1 - (shown.digits - 1))));
}

}  // namespace

MaskPlan planMask(const std::string& mask) {
  MaskPlan plan;
  size_t i = 0;
  size_t length = 0;
  while (i < mask.size() && !isFieldStart(mask, i, length)) plan.before += mask[i++];
  if (i == mask.size()) return plan;
  plan.kind = mask[i];
  plan.length = length;
  // One value fills one field: the text stops at the next one.
  for (i += length; i < mask.size() && !isFieldStart(mask, i, length); ++i) plan.after += mask[i];
  return plan;
}

size_t maskedSize(const MaskPlan& plan) {
  // The mask's own text, the field and a number wider than it.
  return plan.before.size() + plan.length + plan.after.size() + 24;
}

size_t writeMaskedNumber(char* out, const MaskPlan& plan, long value) {
  char* at = writeMaskText(out, plan.before);
  switch (plan.kind) {
    case 0: return static_cast<size_t>(at - out);
    case '#': at = writeNumberPicture(at, value, plan.length); break;
    case '!': *at++ = value < 0 ? '-' : ' '; break;
    default: {
      char buf[24];
      char* end = buf + sizeof buf;
      char* digits = decimalDigits(value, end);
      if (value >= 0) *--digits = ' ';
      at = writeFirstChars(at, std::string_view(digits, static_cast<size_t>(end - digits)), plan.length);
      break;
    }
  }
  at = writeMaskText(at, plan.after);
  return static_cast<size_t>(at - out);
}

size_t writeMasked(char* out, const MaskPlan& plan, std::string_view text, bool numeric) {
  if (numeric) return writeMaskedNumber(out, plan, readInteger(text));
  char* at = writeMaskText(out, plan.before);
  switch (plan.kind) {
    case 0: return static_cast<size_t>(at - out);
    case '!': *at++ = text.empty() ? ' ' : text[0]; break;
    default: at = writeFirstChars(at, text, plan.length); break;
  }
  at = writeMaskText(at, plan.after);
  return static_cast<size_t>(at - out);
}

void appendMasked(std::string& out, const MaskPlan& plan, std::string_view text, bool numeric) {
  size_t mark = out.size();
  out.resize(mark + maskedSize(plan));
  out.resize(mark + writeMasked(out.data() + mark, plan, text, numeric));
}

std::string applyMask(const std::string& mask, const std::string& text, bool numeric) {
  std::string out;
  appendMasked(out, planMask(mask), text, numeric);
  return out;
}

std::vector<int> printOrder(const Module& m) {
  std::vector<int> order;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    for (int slot = 1; slot <= 90; ++slot) {
      const std::string& code = m.fmt.codes[static_cast<size_t>(slot)];
      if (!code.empty() && code[0] == letter) order.push_back(slot);
    }
  return order;
}

ItemLook describeItem(const Module& m, int slot, int column, bool heading) {
  ItemLook look;
  if (slot > kLastCatalogSlot) {
    look.width = m.out.lineWidth - column;
    look.mask = "!";
    look.heading = " ";
    return look;
  }
  const std::string& entry = m.cat.entry[static_cast<size_t>(slot)];
  int w = entryWidth(entry);
  look.width = w;
  look.mask = entry.size() > kMaskAt ? entry.substr(kMaskAt, static_cast<size_t>(w)) : "";
  look.mask.resize(static_cast<size_t>(w), ' ');
  look.numeric = entry.size() > kTypeAt && entry[kTypeAt] == 'N';
  look.heading = firstChars(entry, w);
  if (w > kLongHeading) look.heading = firstChars(entry.substr(0, kLongHeading), w);
  if (heading) {
    if (look.numeric) look.mask = kNumberHeadingMask;
    auto headingOf = [&](int other) { return firstChars(m.cat.entry[static_cast<size_t>(other)], w); };
    if (m.listingType == 4 || m.listingType == 5) {
      if (slot == 55) look.heading = headingOf(1);
      if (m.listingType == 4 && slot == 1) look.heading = headingOf(55);
      if (m.listingType == 5 && slot == 1) look.heading = headingOf(56);
      if (m.listingType == 5 && slot == 56) look.heading = headingOf(55);
    }
  }
  preparerOrComment(m, slot, look);
  return look;
}

std::string formatInformation(const Module& m, const ListingRun& run, const std::string& title) {
  if (!run.nameFormat) return " ";
  return ", Format =" + numberText(m.fmt.current) + " (" + title + "), File = " +
         m.cfg.listingCaptions[static_cast<size_t>(m.listingType)];
}

void runListing(Module& m, const ListingRun& run) {
  cls(m);
  print(m, "Press the <Esc> key to abort . . .");
  emptyLine(m);
  m.out.printerCodesSent = "1";
  m.out.listingStartFlag = "A";
  setJobTitle(m, m.listingType == 4 ? "GRP listing" : m.listingType == 5 ? "ADR listing" : "PED listing");
  startOutput(m);
  std::string title = readFormatTitle(m, m.fmt.current);
  // A current format without a record (an empty driver file) keeps its
  // title in memory.
  if (title.empty() || title[0] == '\0') title = m.fmt.title;
  Page page;
  page.order = printOrder(m);
  // Each item with the line end it may need before it, the record's own
  // line end and its separator line.
  size_t longestRecord = 2 * kLineEnd.size() + kSeparatorLine.size();
  for (int slot : page.order) {
    page.items.push_back(recordItem(m, slot));
    longestRecord += kLineEnd.size() + maskedSize(page.items.back().mask);
  }
  page.record.resize(longestRecord);
  composeRecordShape(m, page);
  for (RecordItem& item : page.items) {
    item.own = layOf(item, item.source.own.cell);
    item.linked = layOf(item, item.source.linked.cell);
  }
  if (page.shaped)
    for (int key = 0; key < 4; ++key) composeLayout(page, key);
  page.info = formatInformation(m, run, title);
  pageHeading(m, page);
  columnHeadings(m, page);
  bool toScreen = m.out.sw.toScreen;
  ShownNumber shown;
  for (long i = run.first; i <= run.last; ++i) {
    long n = recordNumberAt(m, run, i);
    if (n > 0 && listRecord(m, page, run, n) && !toScreen) showRecordNumber(m, shown, n);
    if (m.console().escTyped()) break;
  }
  for (DbFile f : {DbFile::Ped, DbFile::Grp, DbFile::Adr}) keepInBuffer(m, f, page.lastRead.of(f));
  if (toScreen) {
    emptyLine(m);
    lineInputWait(m, "Press <Enter> ");
  }
  pageEject(m);
  endPrinterJob(m);
}

}  // namespace klg
