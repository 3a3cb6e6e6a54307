#include <gtest/gtest.h>

#include <array>

#include "gedcom/address.h"

namespace {

struct LabelCase {
  const char* name;
  std::vector<std::string> lines;
  // street 1, street 2, city, state, postal code, country; unplaced lines joined by "|"
  const char* line1;
  const char* line2;
  const char* city;
  const char* state;
  const char* post;
  const char* country;
  const char* unplaced;
};

class Labels : public testing::TestWithParam<LabelCase> {};

// The parts in the order of LabelCase, the unplaced lines joined by "|".
using Parts = std::array<std::string, 7>;

Parts partsOf(const klg::AddressParts& p) {
  std::string unplaced;
  for (const std::string& l : p.unplaced) unplaced += (unplaced.empty() ? "" : "|") + l;
  return {p.line1, p.line2, p.city, p.state, p.postalCode, p.country, unplaced};
}

TEST_P(Labels, LinesGoToTheirPartsAndNothingIsLost) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(partsOf(klg::addressParts(c.lines)),
            (Parts{c.line1, c.line2, c.city, c.state, c.post, c.country, c.unplaced}));
}

const LabelCase kLabels[] = {
    {"UsualAmericanLabel", {"Mr. & Mrs. Jan Weber", "1204 Main Street", "Cañon City, CO 81212"},
     "1204 Main Street", "", "Cañon City", "CO", "81212", "", "Mr. & Mrs. Jan Weber"},
    {"ZipPlusFourAndTwoBlanks", {"Ann Lee", "5 Elm", "Springfield, IL  62701-1234", "USA"},
     "5 Elm", "", "Springfield", "IL", "62701-1234", "USA", "Ann Lee"},
    {"TwoStreetLines", {"Ann Lee", "Apt 5", "12 Oak Street", "Logan, UT 84321"},
     "Apt 5", "12 Oak Street", "Logan", "UT", "84321", "", "Ann Lee"},
    {"CanadianPostalCode", {"Ann Lee", "12 Bay St", "Toronto, ON M5J 2N8", "Canada"},
     "12 Bay St", "", "Toronto", "ON", "M5J 2N8", "Canada", "Ann Lee"},
    {"PostalCodeBeforeTheTown", {"John Müller", "Bahnhofstrasse 1", "8001 Zürich", "Switzerland"},
     "Bahnhofstrasse 1", "", "Zürich", "", "8001", "Switzerland", "John Müller"},
    {"StateWithoutPostalCode", {"Ann Lee", "5 Elm", "Provo, UT"}, "5 Elm", "", "Provo", "UT", "", "", "Ann Lee"},
    {"CityStateZipWithoutComma", {"Ann Lee", "5 Elm", "Boise ID 83702"}, "5 Elm", "", "Boise", "ID", "83702", "",
     "Ann Lee"},
    {"LineAfterTheCityKept", {"Mr. & Mrs. Jan Weber", "12 Oak", "Ogden, UT  84401", "Attn: Anna Weber"},
     "12 Oak", "", "Ogden", "UT", "84401", "", "Mr. & Mrs. Jan Weber|Attn: Anna Weber"},
    {"StreetAloneBeforeTheCity", {"12 Oak", "Ogden, UT 84401"}, "12 Oak", "", "Ogden", "UT", "84401", "", ""},
    {"NameAloneBeforeTheCity", {"Anna Weber", "Ogden, UT 84401"}, "", "", "Ogden", "UT", "84401", "", "Anna Weber"},
    {"NoCityLine", {"Summer house", "Lake Road 5"}, "Lake Road 5", "", "", "", "", "", "Summer house"},
    {"OneLineOnly", {"Nowhere Lane"}, "Nowhere Lane", "", "", "", "", "", ""},
    {"ThirdStreetLineKept", {"Ann Lee", "c/o Bob", "Apt 5", "12 Oak", "Logan, UT 84321"},
     "c/o Bob", "Apt 5", "Logan", "UT", "84321", "", "Ann Lee|12 Oak"},
    // A name with a comma first is no city: "Weber, Anna" has no state code.
    {"CommaInTheName", {"Weber, Anna", "12 Oak"}, "12 Oak", "", "", "", "", "", "Weber, Anna"},
    // Without a line of a city form the lines after the addressee are
    // street lines.
    {"StateNameIsNoCode", {"Ann Lee", "5 Elm", "Springfield, Illinois"}, "5 Elm", "Springfield, Illinois", "", "",
     "", "", "Ann Lee"},
    {"CountryAloneIsNoCountry", {"Denmark"}, "Denmark", "", "", "", "", "", ""},
    {"CountryAfterAStreet", {"12 Oak", "Denmark"}, "12 Oak", "", "", "", "", "Denmark", ""},
    {"Empty", {}, "", "", "", "", "", "", ""},
    // A postal code is ASCII letters, digits and dashes: "z" is the last
    // letter, "{" and the bytes of a UTF-8 letter are none.
    {"PostalCodeEndsInZ", {"Ann Lee", "5 Elm", "Logan, UT 8432z"}, "5 Elm", "", "Logan", "UT", "8432z", "",
     "Ann Lee"},
    {"PostalCodeWithBraceIsNone", {"Ann Lee", "5 Elm", "Logan, UT 8432{"}, "5 Elm", "Logan, UT 8432{", "", "",
     "", "", "Ann Lee"},
    {"PostalCodeWithUmlautIsNone", {"Ann Lee", "5 Elm", "Logan, UT 8432Ü"}, "5 Elm",
     "Logan, UT 8432Ü", "", "", "", "", "Ann Lee"},
    {"StateCodeOfZ", {"Ann Lee", "5 Elm", "Provo, ZZ"}, "5 Elm", "", "Provo", "ZZ", "", "", "Ann Lee"},
    {"StateCodeWithBracketIsNone", {"Ann Lee", "5 Elm", "Provo, Z["}, "5 Elm", "Provo, Z[", "", "", "", "",
     "Ann Lee"},
};

// The export parses every address into one AddressParts: each address
// gives what it gives alone, whatever the one before left there (more or
// fewer unplaced lines, other parts).
TEST(Labels, OnePartsRecordReusedGivesWhatEachGivesAlone) {
  std::vector<const LabelCase*> order;
  for (const LabelCase& c : kLabels) order.push_back(&c);
  for (auto it = std::rbegin(kLabels); it != std::rend(kLabels); ++it) order.push_back(&*it);
  klg::AddressParts reused;
  for (const LabelCase* c : order) {
    SCOPED_TRACE(c->name);
    std::vector<std::string_view> lines(c->lines.begin(), c->lines.end());
    klg::addressPartsInto(lines.data(), lines.size(), reused);
    EXPECT_EQ(partsOf(reused), partsOf(klg::addressParts(c->lines)));
  }
}

// Lines met again are not read again: many more city and country lines
// than are kept, lines apart in their last byte, and one text in other
// places of a label, each label as it gives alone.
TEST(Labels, LinesMetAgainGiveWhatTheyGaveBefore) {
  std::vector<std::vector<std::string>> labels;
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 150; ++k) {
      // Towns without digits, as city lines take them.
      std::string town = std::string("Town") + static_cast<char>('a' + k % 26) + static_cast<char>('a' + k / 26);
      std::string city = town + ", UT  8432" + std::to_string(k % 10);
      labels.push_back({"Ann Lee", "5 Elm", city, k % 2 ? "NORWAY" : "NORWAX"});
      labels.push_back({"Ann Lee", "5 Elm", town + ", UT  8432" + std::to_string(k % 10) + "{"});
      labels.push_back({city, "5 Elm"});
      labels.push_back({"5 Elm", city});
      labels.push_back({"Ann Lee", k % 3 ? "DENMARK" : "Denmark", "Denmark"});
      labels.push_back({"Ann Lee", "8001 " + town, "Schweiz"});
    }
  klg::AddressParts reused;
  for (const std::vector<std::string>& label : labels) {
    std::vector<std::string_view> lines(label.begin(), label.end());
    klg::addressPartsInto(lines.data(), lines.size(), reused);
    std::string named;
    for (const std::string& l : label) named += l + " / ";
    EXPECT_EQ(partsOf(reused), partsOf(klg::addressParts(label))) << named;
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, Labels, testing::ValuesIn(kLabels),
                         [](const testing::TestParamInfo<LabelCase>& i) { return i.param.name; });

}  // namespace
