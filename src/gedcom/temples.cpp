#include "gedcom/temples.h"

#include <cctype>

namespace klg {
namespace {

// A null pointer ends `names`, which leaves room for five; they must be spelt as `normalised`
// writes them, or they can't match.
struct Temple {
  const char* code;
  const char* names[6];
};

// Readers refuse a code they do not know, so only well-established ones
// are listed; any other text goes to the ordinance's place.
constexpr Temple kTemples[] = {
    {"SLAKE", {"SALT LAKE", "SALT LAKE CITY", "SL", "SLC", "SALT LK", nullptr}},
    {"SGEOR", {"ST GEORGE", "SAINT GEORGE", "ST GEO", "STG", nullptr}},
    {"LOGAN", {"LOGAN", nullptr}},
    {"MANTI", {"MANTI", nullptr}},
    {"IFALL", {"IDAHO FALLS", "IDAHO FLS", "IDAHO FL", "ID FALLS", nullptr}},
    {"ARIZO", {"ARIZONA", "MESA", "MESA ARIZONA", "MESA AZ", nullptr}},
    {"ALBER", {"ALBERTA", "CARDSTON", nullptr}},
    {"LANGE", {"LOS ANGELES", "LOS ANGLS", nullptr}},
    {"HAWAI", {"HAWAII", "LAIE", nullptr}},
    {"SWISS", {"SWISS", "SWITZERLAND", "BERN", nullptr}},
    {"LONDO", {"LONDON", nullptr}},
    {"NZEAL", {"NEW ZEALAND", "NZ", nullptr}},
    {"OAKLA", {"OAKLAND", nullptr}},
    {"OGDEN", {"OGDEN", nullptr}},
    {"PROVO", {"PROVO", nullptr}},
    {"WASHI", {"WASHINGTON", "WASHINGTON DC", "WASH DC", nullptr}},
    {"JRIVE", {"JORDAN RIVER", "JORDAN RIV", nullptr}},
};

// Upper case, dots dropped, one blank between words.
std::string normalised(std::string_view text) {
  std::string out;
  for (char c : text) {
    // toupper needs a value in the range of unsigned char, which a negative char is not.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '.') {
      c = ' ';
    }
    if (c == ' ') {
      // A dot counts as a blank, so "St. George" and "St.George" both become "ST GEORGE"; leading
      // blanks add nothing.
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += static_cast<char>(std::toupper(u));
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string withoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

}  // namespace

std::string templeCode(std::string_view text) {
  std::string t = normalised(text);
  if (t.empty()) return "";
  // "D.C." is "D C" once its dots are blanks: names match without blanks too.
  std::string joined = withoutBlanks(t);
  for (const Temple& temple : kTemples) {
    if (t == temple.code) return temple.code;
    for (const char* const* name = temple.names; *name; ++name)
      if (t == *name || joined == withoutBlanks(*name)) return temple.code;
  }
  return "";
}

}  // namespace klg
