// The four lines of a mailing label as the parts of a GEDCOM address.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace klg {

// What was found of a line read before: the city and country lines of a
// family's addresses come again and again.
struct LabelLineRead {
  std::string line;  // empty while unused (a label line is never empty)
  bool cityKnown = false, city = false;  // in a city form, with these parts
  std::string town, state, postalCode;
  bool countryKnown = false, country = false;  // naming a country
};

struct AddressParts {
  std::string line1, line2;  // street lines
  std::string city, state, postalCode, country;
  std::vector<std::string> unplaced;  // the addressee and lines of no usual form, in label order
  std::vector<std::string_view> words;  // the words of the line being read, room kept for the next
  std::array<LabelLineRead, 64> linesRead;  // by the line's hash
};

// `lines` are the label's lines that are not blank, in order (UTF-8,
// trimmed). A last line that names a country is the country; the last of
// the others in a usual city form ("Cañon City, CO 81212", "Provo, UT",
// "Boise ID 83702", "8001 Zürich") gives city, state and postal code; of the
// lines before it (all of them when none has a city form) the first is
// the addressee when there are two or more, or when a city line follows
// it and it holds no digit; the next two are the street lines. Every line
// that found no part is in `unplaced`.
AddressParts addressParts(const std::vector<std::string>& lines);
// The same of the first `count` lines into `p`, whose texts keep their
// storage from one address to the next; the lines need not outlive the call.
void addressPartsInto(const std::string_view* lines, size_t count, AddressParts& p);

}  // namespace klg
