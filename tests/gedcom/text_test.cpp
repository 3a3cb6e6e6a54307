#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "gedcom/temples.h"
#include "gedcom/text.h"

namespace {

TEST(GedcomText, ConvertsCp437TrimsAndDropsControls) {
  EXPECT_EQ(klg::gedcomText(std::string("  M\x9aLLER \x82t\xa4 \x8e  ")), "MÜLLER étñ Ä");
  // A tab or DEL parts two words; other controls are dropped.
  EXPECT_EQ(klg::gedcomText(std::string("A\x01" "B\x1f" "C\x7f" "D\tE", 9)), "ABC D E");
  EXPECT_EQ(klg::gedcomText(std::string("\0\0\0", 3)), "");
  EXPECT_EQ(klg::gedcomText(std::string("a@b")), "a@@b");
  // Blanks inside stay; the non-breaking blank of code 255 pads like a blank.
  EXPECT_EQ(klg::gedcomText(std::string("a  b\xff\xff")), "a  b");
}

// The conversion one byte at a time, as the word-wise tests must agree
// with it: blanks and controls trimmed at both ends, a tab or DEL inside a
// blank, other controls inside dropped.
std::string byteByByte(const std::string& field) {
  auto trimmed = [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == 0xff; };
  size_t first = 0, last = field.size();
  while (last > 0 && trimmed(static_cast<unsigned char>(field[last - 1]))) --last;
  while (first < last && trimmed(static_cast<unsigned char>(field[first]))) ++first;
  std::string out;
  for (size_t i = first; i < last; ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c == '@') out += "@@";
    else if (c == 0x81) out += "\xc3\xbc";
    else if (c == 0x80) out += "\xc3\x87";
    else if (c == '\t' || c == 0x7f) out += ' ';
    else if (c >= 0x20 && c != 0xff) out += static_cast<char>(c);
  }
  return out;
}

TEST(GedcomText, EveryByteOfFieldsOfEveryLengthIsSeen) {
  // One letter that is not plain at each place of a text at each place of
  // its field, for fields shorter than a word up to three words long, and
  // for the longer fields records hold (labels 30, comments 40 and 55,
  // the longest a view takes 64). Beside each letter that is not plain,
  // its plain neighbours.
  const unsigned char specials[] = {'@', 0x81, 0x80, 0x01, 0x1f, 0x7f, '\t', '?', 'A', '~', '`'};
  auto check = [&](int length, int start, int textLength) {
    std::string field(static_cast<size_t>(length), ' ');
    for (int i = 0; i < textLength; ++i) field[static_cast<size_t>(start + i)] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(klg::gedcomText(field), byteByByte(field)) << length << " " << start << " " << textLength;
    for (unsigned char special : specials) {
      for (int at = 0; at < length; ++at) {
        std::string f = field;
        f[static_cast<size_t>(at)] = static_cast<char>(special);
        std::string spare = "left";
        std::string_view view = klg::gedcomView(reinterpret_cast<const uint8_t*>(f.data()), length, spare);
        EXPECT_EQ(klg::gedcomText(f), byteByByte(f))
            << "length " << length << ", text " << start << "+" << textLength << ", byte "
            << static_cast<int>(special) << " at " << at;
        EXPECT_EQ(view, byteByByte(f)) << length << " " << start << " " << at;
        // The field first and last in a record, its bytes looked at from within it.
        for (const std::string& rec : {f + std::string(16, 'Q'), std::string(16, 'Q') + f}) {
          klg::GedcomRecordBits bits{reinterpret_cast<const uint8_t*>(rec.data()), static_cast<int>(rec.size())};
          int from = rec[0] == 'Q' ? 16 : 0;
          EXPECT_EQ(klg::gedcomView(bits, from, length, spare), byteByByte(f)) << length << " " << at << " " << from;
        }
      }
    }
  };
  for (int length = 1; length <= 24; ++length)
    for (int textLength = 1; textLength <= length; ++textLength)
      for (int start = 0; start + textLength <= length; start += 3) check(length, start, textLength);
  for (int length : {30, 40, 55, 64})
    for (int start : {0, 1, 17}) {
      check(length, start, length - start);
      check(length, start, length - start - 1);
    }
}

// A place as stored: town, county and state, each padded to its width.
std::string storedPlace(const std::string& town, const std::string& county, const std::string& state) {
  auto padded = [](std::string t, size_t width) {
    t.resize(width, ' ');
    return t;
  };
  return padded(town, 18) + padded(county, 10) + padded(state, 14);
}

TEST(GedcomText, PartsJoinedWithoutTheBlankOnes) {
  const int lengths[] = {18, 10, 14};
  // Row: the stored place, joined without the blank parts, joined with
  // each part in its place (an empty one between its commas, the blank
  // after the last comma gone).
  const std::string cases[][3] = {
      {storedPlace("Bern", "Bern", "Switzerland"), "Bern, Bern, Switzerland", "Bern, Bern, Switzerland"},
      {storedPlace("  Zug", "ZG", "Switzerland"), "Zug, ZG, Switzerland", "Zug, ZG, Switzerland"},
      {storedPlace("Zurich", "", "Switzerland"), "Zurich, Switzerland", "Zurich, , Switzerland"},
      {storedPlace("", "Bern", ""), "Bern", ", Bern,"},
      {storedPlace("", "", "Utah"), "Utah", ", , Utah"},
      {storedPlace("Fen", "", ""), "Fen", "Fen, ,"},
      {storedPlace("", "", ""), "", ""},
      {storedPlace("Z\x81rich", "ZH", "Switzerland"), "Z\xc3\xbcrich, ZH, Switzerland", "Z\xc3\xbcrich, ZH, Switzerland"},
      {storedPlace("Lake @ Hill", "\x01\x01", "Wales"), "Lake @@ Hill, Wales", "Lake @@ Hill, , Wales"},
      {storedPlace("Fen", "", "      \x7f   Kent"), "Fen, Kent", "Fen, , Kent"},
      {storedPlace("Llanfairpwllgwyngy", "X", "Switzerland"), "Llanfairpwllgwyngy, X, Switzerland",
       "Llanfairpwllgwyngy, X, Switzerland"},
      {storedPlace(" Llanfairpwllgwyng", "X", "Kent"), "Llanfairpwllgwyng, X, Kent", "Llanfairpwllgwyng, X, Kent"},
      {storedPlace(" Llanfairpwllgwyng", "Z\x81g", "Kent"), "Llanfairpwllgwyng, Z\xc3\xbcg, Kent",
       "Llanfairpwllgwyng, Z\xc3\xbcg, Kent"},
  };
  for (const auto& [bytes, joined, inPlace] : cases) {
    for (bool keepEmpty : {false, true}) {
      std::string out = "kept ";
      klg::appendGedcomParts(out, reinterpret_cast<const uint8_t*>(bytes.data()), lengths, 3, ", ", keepEmpty);
      EXPECT_EQ(out, "kept " + (keepEmpty ? inPlace : joined)) << bytes;
    }
    klg::GedcomPlaceRoom room;
    EXPECT_EQ(klg::gedcomPlace(reinterpret_cast<const uint8_t*>(bytes.data()), lengths, 3, room), inPlace) << bytes;
    std::string rec = "PAD" + bytes + "END";
    klg::GedcomRecordBits bits{reinterpret_cast<const uint8_t*>(rec.data()), static_cast<int>(rec.size())};
    // Nothing the first way left in the room may stand in for a byte not copied.
    std::memset(room.plain, '#', sizeof room.plain);
    EXPECT_EQ(klg::gedcomPlace(bits, 3, room), inPlace) << bytes;
  }
  // Parts shorter than a word together.
  const int small[] = {3, 2};
  std::string out;
  klg::appendGedcomParts(out, reinterpret_cast<const uint8_t*>("ab  c"), small, 2, "/");
  EXPECT_EQ(out, "ab/c");
}

TEST(GedcomText, PlacesMetBeforeCopiedIntoTheirRoom) {
  // Places apart in their first, a middle and their last two bytes, blank,
  // converted, of the longest text; then many more than the cache holds,
  // so that places take each other's entries. Each is read twice, the
  // rooms used in turn, and must give what the place gives uncached.
  std::vector<std::string> places = {
      storedPlace("Bern", "Bern", "Switzerland"),      storedPlace("Cern", "Bern", "Switzerland"),
      storedPlace("Bern", "Bern", "Switzerlanc"),      storedPlace("Bern", "Bern", "Switzerlan"),
      storedPlace("Bern", "Bern", "Switzerla  d"),     storedPlace("Bern", "Bernx", "Switzerland"),
      storedPlace("", "", ""),                         storedPlace("Z\x81rich", "ZH", "Switzerland"),
      storedPlace("Lake @ Hill", "", "Wales"),         storedPlace("Llanfairpwllgwyngy", "Abcdefghij", "Abcdefghijklmn"),
      storedPlace("Fen", "", ""),                      storedPlace("", "", "Utah"),
      storedPlace("X", "", "Abcdefghijklmn"),          storedPlace("X", "", "Abcdefghijklmo"),
      storedPlace("X", "", "Abcdefghijklon"),
  };
  // For each eight bytes of the place and its last two, 100 places apart
  // only there: more than the cache's entries, so that some of them meet
  // in one entry.
  const std::string full = storedPlace("Abcdefghijklmnopqr", "Stuvwxyzab", "Cdefghijklmnop");
  for (size_t at = 0; at <= 40; at += 8)
    for (int v = 0; v < 100; ++v) {
      std::string place = full;
      place[at] = static_cast<char>('a' + v % 26);
      place[at + 1] = static_cast<char>('a' + v / 26);
      places.push_back(place);
    }
  const int lengths[] = {18, 10, 14};
  klg::GedcomPlaceCache cache;
  klg::GedcomPlaceRoom rooms[2];
  for (int round = 0; round < 2; ++round)
    for (size_t k = 0; k < places.size(); ++k) {
      klg::GedcomPlaceRoom plain;
      std::string want(klg::gedcomPlace(reinterpret_cast<const uint8_t*>(places[k].data()), lengths, 3, plain));
      std::string rec = "PAD" + places[k] + "END";
      klg::GedcomRecordBits bits{reinterpret_cast<const uint8_t*>(rec.data()), static_cast<int>(rec.size())};
      klg::GedcomPlaceRoom& room = rooms[k % 2];
      std::memset(room.plain, '#', sizeof room.plain);
      std::string_view got = klg::gedcomPlace(bits, 3, room, cache);
      EXPECT_EQ(got, want) << round << " " << places[k];
      // The text is the room's or the record's, never the cache's, which
      // the next place may take.
      bool inRoom = got.data() >= room.plain && got.data() < room.plain + sizeof room.plain;
      EXPECT_TRUE(got.empty() || inRoom || got.data() == room.converted.data()) << places[k];
    }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The value back from a line and its CONC/CONT lines.
std::string valueOf(const std::vector<std::string>& ls, size_t prefix) {
  std::string v = ls[0].substr(prefix);
  for (size_t i = 1; i < ls.size(); ++i) {
    // CONT is matched without its blank because an empty text line is written as the bare six
    // bytes "2 CONT", on which substr(7) would throw. The level 2 fits only values written at
    // level 1.
    if (ls[i].rfind("2 CONC ", 0) == 0) v += ls[i].substr(7);
    else if (ls[i].rfind("2 CONT", 0) == 0) v += "\n" + (ls[i].size() > 7 ? ls[i].substr(7) : "");
    else ADD_FAILURE() << ls[i];
  }
  return v;
}

TEST(GedcomLines, ShortValueOnOneLineAndEmptyValueLeftOut) {
  klg::GedcomOut out;
  klg::gedcomLine(out, 1, "NAME", "Ann /Lee/");
  klg::gedcomLine(out, 1, "BIRT");
  klg::gedcomPointer(out, 1, "FAMS", "F3");
  klg::gedcomRecord(out, "I12", "INDI");
  klg::gedcomRecord(out, 'F', 30, "FAM");
  klg::gedcomNumber(out, 2, "REFN", -7);
  klg::gedcomPointer(out, 1, "CHIL", 'I', 32767);
  EXPECT_EQ(out.bytes, "") << "kept in the block until it is full or flushed";
  klg::gedcomFlush(out);
  EXPECT_EQ(out.bytes, "1 NAME Ann /Lee/\n1 BIRT\n1 FAMS @F3@\n0 @I12@ INDI\n0 @F30@ FAM\n2 REFN -7\n1 CHIL @I32767@\n");
}

TEST(GedcomLines, ValuesOfEveryLengthBesideTheCopiesEdgesWholeAndAlone) {
  // The line writer copies a value in pieces chosen by its length: at each
  // edge between them the value is whole, and bytes put after it are not
  // overwritten; under a tag of each length, at a level of one and of two
  // digits.
  std::string all;
  klg::GedcomOut out;
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 18u, 31u, 32u, 33u, 64u, 200u}) {
    std::string value;
    for (size_t i = 0; i < n; ++i) value += static_cast<char>('a' + (i * 7 + n) % 26);
    for (const auto& [level, tag] : {std::pair{1, "SEX"}, std::pair{2, "NOTE"}, std::pair{12, "CONT"}}) {
      klg::gedcomField(out, level, tag, value);
      klg::gedcomNumber(out, level, tag, static_cast<long>(n));
      all += std::to_string(level) + " " + tag + (value.empty() ? "" : " " + value) + "\n";
      all += std::to_string(level) + " " + tag + " " + std::to_string(n) + "\n";
    }
  }
  klg::gedcomFlush(out);
  EXPECT_EQ(out.bytes, all);
}

TEST(GedcomLines, LongTextGoesOnInConcSplitBetweenNonBlanks) {
  std::string words;
  while (words.size() < 700) words += "word ";
  words.pop_back();
  klg::GedcomOut out;
  klg::gedcomLine(out, 1, "NOTE", words);
  klg::gedcomFlush(out);
  std::vector<std::string> ls = lines(out.bytes);
  ASSERT_GE(ls.size(), 3u);
  for (const std::string& l : ls) {
    EXPECT_LE(l.size(), 255u) << l;
    EXPECT_NE(l.back(), ' ') << l;
  }
  for (size_t i = 1; i < ls.size(); ++i) {
    EXPECT_EQ(ls[i].substr(0, 7), "2 CONC ");
    EXPECT_NE(ls[i][7], ' ') << ls[i];
  }
  EXPECT_EQ(valueOf(ls, 7), words);
}

TEST(GedcomLines, TheLongestLineIsKeptWholeAndOneMoreIsSplit) {
  // "1 NOTE " is 7 bytes: 248 bytes of text make a line of 255.
  std::string fits(248, 'x');
  klg::GedcomOut out;
  klg::gedcomLine(out, 1, "NOTE", fits);
  klg::gedcomFlush(out);
  EXPECT_EQ(lines(out.bytes).size(), 1u);
  klg::GedcomOut more;
  klg::gedcomLine(more, 1, "NOTE", fits + "y");
  klg::gedcomFlush(more);
  std::vector<std::string> ls = lines(more.bytes);
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_LE(ls[0].size(), 255u);
  EXPECT_EQ(valueOf(ls, 7), fits + "y");
}

// Lines of a value written one at a time are the lines gedcomLine makes
// of the whole value: a CONT line of 248 bytes of text (255 in all) whole,
// one of 249 going on in a CONC line at the CONT line's level.
TEST(GedcomLines, ValueWrittenLineByLineAsGedcomLineWritesIt) {
  for (size_t length : {248u, 249u}) {
    std::string first = "Mr. & Mrs. Frederick DAVIS", second(length, 'x');
    klg::GedcomOut whole, byLine;
    klg::gedcomLine(whole, 2, "NOTE", first + "\n" + second);
    klg::gedcomFlush(whole);
    klg::gedcomTextLine(byLine, 2, "NOTE", first, 3);
    klg::gedcomTextLine(byLine, 3, "CONT", second, 3);
    klg::gedcomFlush(byLine);
    EXPECT_EQ(byLine.bytes, whole.bytes) << length;
    EXPECT_EQ(lines(byLine.bytes).size(), length == 248 ? 2u : 3u) << length;
  }
}

TEST(GedcomLines, NeverSplitsALetterOrAnAtPair) {
  // Two-byte letters and "@@" pairs all the way: every cut must fall
  // between whole ones.
  std::string text;
  for (int i = 0; i < 200; ++i) text += i % 3 == 0 ? "@@" : "ü";
  klg::GedcomOut out;
  klg::gedcomLine(out, 1, "NOTE", text);
  klg::gedcomFlush(out);
  std::vector<std::string> ls = lines(out.bytes);
  ASSERT_GE(ls.size(), 2u);
  for (size_t i = 0; i < ls.size(); ++i) {
    std::string piece = ls[i].substr(7);
    // UTF-8 continuation bytes have the top bits 10, so a piece starting with one was cut inside a
    // letter.
    EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << i;
    size_t ats = 0;
    while (ats < piece.size() && piece[piece.size() - 1 - ats] == '@') ++ats;
    // An odd run of '@' at the end means that a pair was cut in two.
    EXPECT_EQ(ats % 2, 0u) << piece;
  }
  EXPECT_EQ(valueOf(ls, 7), text);
}

TEST(GedcomLines, CutsFallBetweenWholeLettersAndPairsAtEveryOffset) {
  // The letters and pairs shifted by one byte at a time, so that a piece's
  // room ends inside a letter, between the two "@" of a pair and between
  // whole ones; under a tag of each length and at a level of two digits.
  for (const char* tag : {"NOTE", "TEXT", "ADDR"}) {
    for (int level : {1, 9}) {
      for (size_t shift = 0; shift < 6; ++shift) {
        std::string text(shift, 'x');
        for (int i = 0; i < 300; ++i) text += i % 3 == 0 ? "@@" : i % 3 == 1 ? "ü" : "€";
        klg::GedcomOut out;
        klg::gedcomLine(out, level, tag, text);
        klg::gedcomFlush(out);
        std::vector<std::string> ls = lines(out.bytes);
        ASSERT_GE(ls.size(), 3u);
        std::string head = std::to_string(level) + " " + tag + " ";
        std::string conc = std::to_string(level + 1) + " CONC ";
        std::string back;
        for (size_t i = 0; i < ls.size(); ++i) {
          const std::string& lead = i == 0 ? head : conc;
          ASSERT_EQ(ls[i].rfind(lead, 0), 0u) << ls[i];
          EXPECT_LE(ls[i].size(), 255u);
          std::string piece = ls[i].substr(lead.size());
          ASSERT_FALSE(piece.empty());
          EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << shift << " line " << i;
          // Counted over the whole text: the "@" before the cut pair up.
          back += piece;
          size_t ats = 0;
          while (ats < back.size() && back[back.size() - 1 - ats] == '@') ++ats;
          if (i + 1 < ls.size()) {
            EXPECT_EQ(ats % 2, 0u) << tag << " " << level << " " << shift << " line " << i;
          }
        }
        EXPECT_EQ(back, text);
      }
    }
  }
}

TEST(GedcomLines, NumbersAtEveryDigitCount) {
  // Values on both sides of a new digit, and the smallest 64-bit long, written as a subtraction
  // because its magnitude does not fit the type as a literal.
  const struct {
    long number;
    const char* text;
  } cases[] = {{0, "0"},          {7, "7"},           {10, "10"},          {99, "99"},
               {100, "100"},      {999, "999"},       {1000, "1000"},      {9999, "9999"},
               {10000, "10000"},  {32767, "32767"},   {99999, "99999"},    {100000, "100000"},
               {-1, "-1"},        {-10, "-10"},       {-32768, "-32768"},  {1234567890123456789, "1234567890123456789"},
               {-9223372036854775807L - 1, "-9223372036854775808"}};
  for (const auto& c : cases) {
    klg::GedcomOut out;
    klg::gedcomNumber(out, 1, "REFN", c.number);
    klg::gedcomPointer(out, 2, "FAMC", 'F', c.number);
    klg::gedcomFlush(out);
    EXPECT_EQ(out.bytes, std::string("1 REFN ") + c.text + "\n2 FAMC @F" + c.text + "@\n");
  }
}

// The file gets its bytes in whole blocks, each beginning where the one
// before ended, and the rest at the flush: the same bytes as kept in memory.
TEST(GedcomLines, AFileGetsWholeBlocksThenTheRest) {
  char path[] = "/tmp/klg-gedcom-blocks-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::unlink(path);
  klg::GedcomOut file, memory;
  file.fd = fd;
  std::vector<off_t> sizes;
  for (int i = 0; i < 30000; ++i) {
    std::string value = "Name " + std::to_string(i) + std::string(static_cast<size_t>(i % 61), 'x');
    klg::gedcomLine(file, 1, "NOTE", value);
    klg::gedcomLine(memory, 1, "NOTE", value);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    if (sizes.empty() || sizes.back() != st.st_size) sizes.push_back(st.st_size);
  }
  klg::gedcomFlush(file);
  klg::gedcomFlush(memory);
  ASSERT_EQ(file.error, 0);
  ASSERT_GE(sizes.size(), 4u) << "several blocks before the flush";
  for (size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(sizes[i], static_cast<off_t>(i * klg::lineWriting::kBlock)) << "hand-over " << i;
  std::string back(memory.bytes.size() + 1, '\0');
  ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(memory.bytes.size()));
  back.resize(memory.bytes.size());
  EXPECT_EQ(back, memory.bytes);
  EXPECT_EQ(file.written, static_cast<long long>(memory.bytes.size()));
  ::close(fd);
}

// NOTE lines of 200 bytes ("1 NOTE ", 192 and the line end), the last two
// sized to end at `end`: the bytes written.
static std::string notesUpTo(klg::GedcomOut& out, size_t end) {
  std::string written;
  while (written.size() < end) {
    size_t left = end - written.size();
    size_t size = left >= 400 ? 200 : left > 200 ? left / 2 : left;
    std::string value(size - 8, static_cast<char>('a' + written.size() % 26));
    klg::gedcomField(out, 1, "NOTE", value);
    written += "1 NOTE " + value + "\n";
  }
  return written;
}

// A line that ends one byte before a whole block, at it or one byte past
// it: the block goes to the file whole at the next line's room, the bytes
// past it after it.
TEST(GedcomLines, ALineEndingBesideTheBlocksEdgeHandsOnTheWholeBlock) {
  const long long block = static_cast<long long>(klg::lineWriting::kBlock);
  for (long long end : {block - 1, block, block + 1}) {
    char path[] = "/tmp/klg-gedcom-edge-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    klg::GedcomOut out;
    out.fd = fd;
    std::string expected = notesUpTo(out, static_cast<size_t>(end));
    ASSERT_EQ(static_cast<long long>(expected.size()), end);
    for (int i = 0; i < 3; ++i) {
      std::string value(248, static_cast<char>('x' + i));
      klg::gedcomField(out, 1, "NOTE", value);
      expected += "1 NOTE " + value + "\n";
      struct stat st {};
      ASSERT_EQ(::fstat(fd, &st), 0);
      EXPECT_TRUE(st.st_size == 0 || st.st_size == block) << end << " line " << i << ": " << st.st_size;
    }
    klg::gedcomFlush(out);
    ASSERT_EQ(out.error, 0);
    std::string back(expected.size() + 1, '\0');
    ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(expected.size())) << end;
    back.resize(expected.size());
    EXPECT_EQ(back, expected) << end;
    ::close(fd);
  }
}

// Kept lines are appended as far as the block goes: begun just before its
// edge, shorter and longer than a line's room, they go to the file whole,
// in whole blocks until the flush.
TEST(GedcomLines, LinesAppendedAcrossTheBlocksEdge) {
  const size_t block = klg::lineWriting::kBlock, room = klg::lineWriting::kLineRoom;
  for (size_t before : {size_t{1}, size_t{600}}) {
    for (size_t size : {room - 1, room, room + 1, size_t{5000}}) {
      char path[] = "/tmp/klg-gedcom-append-XXXXXX";
      int fd = ::mkstemp(path);
      ASSERT_GE(fd, 0);
      ::unlink(path);
      klg::GedcomOut out;
      out.fd = fd;
      std::string expected = notesUpTo(out, block - before);
      std::string kept;
      for (size_t i = 0; kept.size() < size; ++i) kept += static_cast<char>('A' + i % 26);
      klg::gedcomAppend(out, kept);
      expected += kept;
      struct stat st {};
      ASSERT_EQ(::fstat(fd, &st), 0);
      EXPECT_TRUE(st.st_size == 0 || st.st_size == static_cast<off_t>(block)) << before << "/" << size;
      klg::gedcomFlush(out);
      ASSERT_EQ(out.error, 0);
      std::string back(expected.size() + 1, '\0');
      ASSERT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(expected.size())) << before << "/" << size;
      back.resize(expected.size());
      EXPECT_EQ(back, expected) << before << "/" << size;
      ::close(fd);
    }
  }
}

// The level and the tag of a line, for tags of one to six letters and
// levels of one and two digits, with a value and without.
TEST(GedcomLines, LevelsAndTagsOfEveryWidth) {
  klg::GedcomOut out;
  klg::gedcomField(out, 9, "ABCDE", "value");
  klg::gedcomField(out, 1, "ABCDE", {});
  klg::gedcomField(out, 0, "X", "v");
  klg::gedcomField(out, 2, "ABCDEF", "six");
  klg::gedcomField(out, 10, "TAG", "ten");
  klg::gedcomNumber(out, 3, "REFNS", 42);
  klg::gedcomPointer(out, 4, "ALIAS", 'I', 7);
  klg::gedcomFlush(out);
  EXPECT_EQ(out.bytes, "9 ABCDE value\n1 ABCDE\n0 X v\n2 ABCDEF six\n10 TAG ten\n3 REFNS 42\n4 ALIAS @I7@\n");
}

TEST(GedcomLines, TextLinesBecomeContLines) {
  klg::GedcomOut out;
  // The continuation lines stand one level below the 2 of ADDR, and the empty text line gives a
  // bare CONT without a trailing blank.
  klg::gedcomLine(out, 2, "ADDR", "1 Main St\nSpringfield\n\nUSA");
  klg::gedcomFlush(out);
  EXPECT_EQ(out.bytes, "2 ADDR 1 Main St\n3 CONT Springfield\n3 CONT\n3 CONT USA\n");
}

struct TempleCase {
  const char* text;
  const char* code;
};

TEST(Temples, EveryCodeOfTheTableByItsCodeAndItsName) {
  const TempleCase cases[] = {
      {"SLAKE", "SLAKE"},        {"Salt Lake City", "SLAKE"}, {"SGEOR", "SGEOR"}, {"Saint George", "SGEOR"},
      {"LOGAN", "LOGAN"},        {"MANTI", "MANTI"},          {"IFALL", "IFALL"}, {"Idaho Falls", "IFALL"},
      {"ARIZO", "ARIZO"},        {"Mesa, AZ", ""},            {"Mesa AZ", "ARIZO"}, {"ALBER", "ALBER"},
      {"Cardston", "ALBER"},     {"LANGE", "LANGE"},          {"Los Angeles", "LANGE"}, {"HAWAI", "HAWAI"},
      {"Laie", "HAWAI"},         {"SWISS", "SWISS"},          {"Bern", "SWISS"},  {"LONDO", "LONDO"},
      {"London", "LONDO"},       {"NZEAL", "NZEAL"},          {"New Zealand", "NZEAL"}, {"OAKLA", "OAKLA"},
      {"Oakland", "OAKLA"},      {"OGDEN", "OGDEN"},          {"Ogden", "OGDEN"}, {"PROVO", "PROVO"},
      {"Provo", "PROVO"},        {"WASHI", "WASHI"},          {"Washington D.C.", "WASHI"}, {"JRIVE", "JRIVE"},
      {"Jordan River", "JRIVE"},
  };
  for (const TempleCase& c : cases) EXPECT_EQ(klg::templeCode(c.text), c.code) << c.text;
}

TEST(Temples, KnownNamesBecomeCodesOthersNothing) {
  // Letter case, the full stop and outer blanks make no difference and a code stands for itself,
  // but part of a name such as SALT finds nothing.
  const TempleCase cases[] = {
      {"SALT LAKE", "SLAKE"}, {"salt lake", "SLAKE"},  {"SLAKE", "SLAKE"},
      {"ST GEORGE", "SGEOR"}, {"St. George", "SGEOR"}, {"IDAHO FLS", "IFALL"},
      {"LOGAN", "LOGAN"},     {"  MANTI  ", "MANTI"},  {"MESA", "ARIZO"},
      {"NAUVOO OLD", ""},     {"SALT", ""},            {"", ""},
  };
  for (const TempleCase& c : cases) EXPECT_EQ(klg::templeCode(c.text), c.code) << c.text;
}

}  // namespace
