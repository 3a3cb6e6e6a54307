// The field slots filled from PED, GRP and ADR records.
#include <gtest/gtest.h>

#include <map>

#include "app/module.h"
#include "db/records.h"
#include "db/slots.h"

namespace {

using klg::Module;

// Positions in these helpers count from 1, as in the record layouts, so position 1 is rec[0].
// Nothing checks the record's length: the caller must keep pos - 1 + text.size() within the
// buffer.
void putText(uint8_t* rec, int pos, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) rec[pos - 1 + static_cast<int>(i)] = static_cast<uint8_t>(text[i]);
}

// Stores the number low byte first, whatever the host's byte order. Going through uint16_t keeps a
// negative value's bit pattern: -5 becomes 0xFFFB, stored as FB FF.
void putInt(uint8_t* rec, int pos, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  rec[pos - 1] = static_cast<uint8_t>(u & 0xff);
  rec[pos] = static_cast<uint8_t>(u >> 8);
}

// A record of the given length: blanks, then the texts and numbers.
template <size_t N>
void makeRecord(std::array<uint8_t, N>& rec, const std::map<int, std::string>& texts,
                const std::map<int, int16_t>& numbers) {
  // Blanks go in first and the numbers last, so a number wins where it overlaps a text. A number
  // position left out of the map keeps two blanks, which is 0x2020 or 8224 and not zero, so list
  // every number a test depends on.
  rec.fill(' ');
  for (const auto& [pos, t] : texts) putText(rec.data(), pos, t);
  for (const auto& [pos, n] : numbers) putInt(rec.data(), pos, n);
}

// pf has to stay declared before m: members are built in declaration order, and m is constructed
// from pf. GoogleTest builds a new fixture for each test, so buffers and slots do not carry over
// between tests.
struct Fixture : ::testing::Test {
  klg::Platform pf;
  Module m{pf};

  // The texts are padded to their full field widths because the slots are expected to hold them
  // with the trailing blanks. The 0 at 173 and the -5 at 175 cover the two number forms beside the
  // plain positive one: " 0" and "-5".
  void person() {
    makeRecord(m.db.pedBuf,
               {{1, "P"}, {2, "AXYZ"}, {8, "F"}, {9, "Mary        "}, {21, "Ann       "},
                {31, "SMITH         "}, {45, "01-02-1900"}, {55, "03-04-1920"}, {65, "05-06-1980"},
                {75, "Springfield       "}, {93, "Sangamon  "}, {103, "Illinois      "},
                {117, "Ogden             "}, {135, "Weber     "}, {145, "Utah          "},
                {159, "Teacher       "}, {181, "07-08-1930"}, {191, "09-10-1940"}},
               {{6, 12}, {173, 0}, {175, -5}, {177, 4}, {179, 6}, {201, 30}, {203, 31},
                {205, 32}, {207, 1}, {209, 2}, {211, 3}});
  }
  // Fills positions 8 to 223 with letters that follow the position, 'a' + p % 26, so position 8
  // holds 'i' and 9 holds 'j'. A field cut one position off, or with the wrong length, then
  // compares unequal. The pattern repeats every 26 positions, so a shift of exactly 26 would go
  // unnoticed.
  void group(const std::string& type = "G") {
    std::map<int, std::string> texts = {{1, type}, {2, "DQRS"}};
    for (int p = 8; p <= 223; ++p) texts[p] = std::string(1, static_cast<char>('a' + p % 26));
    makeRecord(m.db.grpBuf, texts, {});
    std::map<int, int16_t> numbers = {{6, 4}, {230, 12}, {232, 6}, {274, 40}, {276, 29},
                                      {278, 30}, {280, -2}};
    // Twenty links at positions 234 to 272, two bytes each, with values 101 to 120. They fit
    // exactly between the numbers at 232 and 274.
    for (int k = 1; k <= 20; ++k) numbers[232 + 2 * k] = static_cast<int16_t>(100 + k);
    for (const auto& [pos, n] : numbers) putInt(m.db.grpBuf.data(), pos, n);
  }
  void address() {
    makeRecord(m.db.adrBuf,
               {{1, "A"}, {2, "I12 "}, {8, "Line one"}, {38, "Line two"}, {68, "Line three"},
                {98, "Line four"}, {128, "(555) 555-0100"}, {142, "user 1"}, {156, "user 2"},
                {170, "user 3"}, {184, "user 4"}, {198, "user 5"}, {212, "user 6"}, {230, "Y"}},
               {{6, 6}, {226, 12}, {228, 9}});
  }
  // A PED listing's person with the group and the address it links to.
  void personWithGroupAndAddress() {
    // The person goes in first because fillFromPed blanks the slots it does not fill, which would
    // wipe out group and address cells already there. A count of 100 keeps the links 29, 30 and 40
    // within range.
    m.listingType = 3;
    m.fmt.current = 5;  // no replacements outside a group listing
    m.cfg.grpCount = 100;
    person();
    group("P");
    address();
    klg::fillFromPed(m);
    klg::fillFromGrp(m);
    klg::fillFromAdr(m);
  }
  std::string text(const uint8_t* rec, int pos, int len) { return klg::fieldText(rec, pos, len); }
  const std::string& slot(int k) { return m.slots.slot[static_cast<size_t>(k)]; }
};

// Slots absent from the expected map must hold a single blank, including slot 12, which is given
// stale text beforehand.
TEST_F(Fixture, PersonFillsItsColumnAndClearsTheRest) {
  m.slots.slot[12] = "left over";
  person();
  klg::fillFromPed(m);
  const std::map<int, std::string> expected = {
      {1, " 12"}, {2, "F"}, {3, "Mary        "}, {4, "Ann       "}, {5, "SMITH         "},
      {6, "01-02-1900"}, {7, "03-04-1920"}, {8, "05-06-1980"}, {9, " 0"}, {10, "-5"},
      {11, " 30"}, {21, "Springfield       "}, {22, "Sangamon  "}, {23, "Illinois      "},
      {24, "Ogden             "}, {25, "Weber     "}, {26, "Utah          "},
      {39, "07-08-1930"}, {40, "09-10-1940"}, {41, " 31"}, {42, " 32"}, {54, "*"},
      {55, " 4"}, {56, " 6"}, {57, "*"}, {58, " 1"}, {59, " 2"}, {60, " 3"},
      {61, "Teacher       "}, {74, "*"}, {85, "P"}, {86, "A"}, {87, "XYZ"},
      {88, "          "}};
  for (int k = 1; k <= 90; ++k) {
    auto it = expected.find(k);
    EXPECT_EQ(slot(k), it == expected.end() ? " " : it->second) << "slot " << k;
  }
}

// The GRP count of 29 sits right at the links' values: 29 is kept, 30 turns into 0, while -2 and
// the preparer link 40 come through unchanged.
TEST_F(Fixture, GroupListingOwnCellsCommentLinksAndChildren) {
  m.listingType = 4;
  m.fmt.current = 3;
  m.cfg.grpCount = 29;
  group();
  klg::fillFromGrp(m);
  const uint8_t* g = m.db.grpBuf.data();
  EXPECT_EQ(slot(1), " 4");
  EXPECT_EQ(slot(54), "*");
  EXPECT_EQ(slot(55), " 12");
  EXPECT_EQ(slot(56), " 6");
  EXPECT_EQ(slot(57), "*");
  EXPECT_EQ(slot(74), "*");
  EXPECT_EQ(slot(85), "G");
  EXPECT_EQ(slot(86), "D");
  EXPECT_EQ(slot(87), "QRS");
  EXPECT_EQ(slot(88), std::string(10, ' '));
  // The twenty links land in two separate runs of slots: links 1 to 9 in 12 to 20, links 10 to 20
  // in 43 to 53. Link 10, stored as 110, is therefore expected in slot 43.
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(slot(11 + k), " " + std::to_string(100 + k));
  for (int k = 10; k <= 20; ++k) EXPECT_EQ(slot(33 + k), " " + std::to_string(100 + k));
  const std::pair<int, int> texts[] = {{27, 8},   {28, 18},  {29, 28},  {30, 46},  {31, 56},
                                       {32, 70},  {33, 88},  {34, 98},  {35, 112}, {36, 122},
                                       {37, 140}, {38, 150}, {62, 164}, {63, 174}, {64, 184},
                                       {65, 194}, {66, 204}, {67, 214}};
  // Paired by index with the table above. Together the fields cover positions 8 to 223 without a
  // gap: the one at 28 is 18 long and the next starts at 46.
  const int lengths[] = {10, 10, 18, 10, 14, 18, 10, 14, 10, 18, 10, 14, 10, 10, 10, 10, 10, 10};
  for (size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(slot(texts[i].first), text(g, texts[i].second, lengths[i])) << texts[i].first;
  EXPECT_EQ(slot(81), " 40") << "a preparer link is shown as stored";
  EXPECT_EQ(slot(82), " 29") << "equal to the GRP count";
  EXPECT_EQ(slot(83), " 0") << "above the GRP count";
  EXPECT_EQ(slot(84), "-2") << "negative: as stored";
  EXPECT_EQ(slot(2), " ");
  EXPECT_EQ(slot(89), " ");
  EXPECT_EQ(slot(90), " ");
}

// The three records carry different numbers of their own (12, 4 and 6 at position 6), so slot 1
// shows which filler wrote it. The group is of type P under format 5, yet its texts keep the
// family-group cut because the listing type is 3.
TEST_F(Fixture, LinkedGroupAndAddressKeepThePersonsOwnCells) {
  personWithGroupAndAddress();
  EXPECT_EQ(slot(1), " 12");
  EXPECT_EQ(slot(3), "Mary        ") << "the group filler clears nothing here";
  EXPECT_EQ(slot(55), " 4");
  EXPECT_EQ(slot(56), " 6");
  EXPECT_EQ(slot(85), "P");
  EXPECT_EQ(slot(86), "A");
  EXPECT_EQ(slot(87), "XYZ");
  EXPECT_EQ(slot(88), std::string(10, ' '));
  EXPECT_EQ(slot(74), "*");
  EXPECT_EQ(slot(27), text(m.db.grpBuf.data(), 8, 10)) << "family-group cut";
  EXPECT_EQ(slot(12), " 101");
  EXPECT_EQ(slot(82), " 29");
  EXPECT_EQ(slot(83), " 30");
  EXPECT_EQ(slot(75), "Line one" + std::string(22, ' '));
  EXPECT_EQ(slot(79), "(555) 555-0100");
  EXPECT_EQ(slot(80), "Y");
  EXPECT_EQ(slot(68), "user 1        ");
  EXPECT_EQ(slot(73), "user 6        ");
}

// Needs listing type 4 together with a matching pair: format 5 with a type P group, then format 6
// with type C.
TEST_F(Fixture, PreparerAndCommentTextsReplaceTheFamilyGroupCut) {
  m.listingType = 4;
  m.cfg.grpCount = 100;
  const uint8_t* g = m.db.grpBuf.data();
  m.fmt.current = 5;
  group("P");
  klg::fillFromGrp(m);
  const std::pair<int, std::pair<int, int>> preparer[] = {
      {27, {8, 30}},   {28, {38, 30}},  {29, {68, 30}},  {30, {98, 18}},
      {31, {116, 30}}, {32, {146, 30}}, {33, {176, 30}}, {34, {206, 18}}};
  for (const auto& [s, at] : preparer) EXPECT_EQ(slot(s), text(g, at.first, at.second)) << s;
  m.fmt.current = 6;
  group("C");
  // Must come after group("C"), which rebuilds the whole record. The eleven letters cover
  // positions 224 to 234, overwriting the numbers at 230 and 232 and the low byte of the first
  // link. Slot 33 starts at 218, so they appear at offset 6 in it.
  putText(m.db.grpBuf.data(), 224, "NUMERICTAIL");
  klg::fillFromGrp(m);
  const std::pair<int, std::pair<int, int>> comment[] = {
      {27, {8, 55}}, {28, {63, 40}}, {29, {103, 30}}, {31, {133, 55}}, {32, {188, 30}},
      {33, {218, 40}}};
  for (const auto& [s, at] : comment) EXPECT_EQ(slot(s), text(g, at.first, at.second)) << s;
  EXPECT_EQ(slot(33).substr(6, 11), "NUMERICTAIL") << "the second part runs into the numbers";
  EXPECT_EQ(slot(30), text(g, 46, 10)) << "not replaced";
  EXPECT_EQ(slot(34), text(g, 98, 14)) << "not replaced";
}

// Slot 3 is a person's cell that no address field fills, so only clearing by fillFromAdr can
// remove the text left in it.
TEST_F(Fixture, AddressListingOwnCells) {
  m.listingType = 5;
  m.slots.slot[3] = "left over";
  address();
  klg::fillFromAdr(m);
  EXPECT_EQ(slot(1), " 6");
  EXPECT_EQ(slot(54), "*");
  EXPECT_EQ(slot(55), " 12");
  EXPECT_EQ(slot(56), " 9");
  EXPECT_EQ(slot(57), "*");
  EXPECT_EQ(slot(85), "A");
  EXPECT_EQ(slot(86), "I");
  EXPECT_EQ(slot(87), "12 ");
  EXPECT_EQ(slot(88), std::string(10, ' '));
  EXPECT_EQ(slot(3), " ") << "an address listing starts from blank slots";
  EXPECT_EQ(slot(78), "Line four" + std::string(21, ' '));
  EXPECT_EQ(slot(89), " ");
}

// A listing fills record after record into the same slots, only those its
// format prints: what the person before left in a group or address slot
// goes, and a text of the same length takes the new person's.
TEST_F(Fixture, NextPersonInAListingKeepsNothingOfTheOneBefore) {
  // The restriction has to be in place before the first fill. Slot 2 is left out of the list, so
  // neither person's "F" may replace the "kept" written to it directly.
  klg::useOnlySlots(m.slots, {3, 5, 12, 27, 75, 9});
  m.slots.slot[2] = "kept";
  personWithGroupAndAddress();
  ASSERT_EQ(slot(12), " 101");
  ASSERT_EQ(slot(75), "Line one" + std::string(22, ' '));
  // Twelve characters, the same length as "Mary        ", so a filler that compared only lengths
  // before updating a slot would fail here.
  putText(m.db.pedBuf.data(), 9, "Joan        ");
  putInt(m.db.pedBuf.data(), 173, 7);
  klg::fillFromPed(m);  // the next person has no group or address read in
  EXPECT_EQ(slot(3), "Joan        ");
  EXPECT_EQ(slot(5), "SMITH         ");
  EXPECT_EQ(slot(9), " 7");
  for (int k : {12, 27, 75}) EXPECT_EQ(slot(k), " ") << k;
  EXPECT_EQ(slot(2), "kept") << "a slot the format does not print keeps what it held";
  klg::useAllSlots(m.slots);
}

// The slots checked are the first and last of each run that group and address records fill: 12 to
// 20, 27 to 38, 43 to 53, 62 to 73 and 75 to 84. Slot 74 lies between two runs and gets its "*"
// from the person alone.
TEST_F(Fixture, PersonWithoutLinksLeavesGroupAndAddressSlotsBlank) {
  person();
  klg::fillFromPed(m);
  for (int k : {12, 20, 27, 38, 43, 53, 62, 73, 75, 84}) EXPECT_EQ(slot(k), " ") << k;
  EXPECT_EQ(slot(74), "*");
}

}  // namespace
