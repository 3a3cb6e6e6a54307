#include "gedcom/address.h"

#include <string_view>

#include "gedcom/text.h"

namespace klg {
namespace {

bool hasDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// A postal code's piece: letters and digits, at least one digit.
bool postalPiece(std::string_view s) {
  // The programs run in the C locale: the letters are a to z and A to Z.
  bool digit = false;
  for (char c : s) {
    bool number = c >= '0' && c <= '9';
    if (!number && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') return false;
    digit = digit || number;
  }
  return digit;
}

bool stateCode(std::string_view s) {
  return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

// The words of `s` into `out`, as views of s.
void words(std::string_view s, std::vector<std::string_view>& out) {
  out.clear();
  size_t at = 0;
  while (at < s.size()) {
    while (at < s.size() && s[at] == ' ') ++at;
    // Words are short: looked through here rather than by a call.
    size_t end = at;
    while (end < s.size() && s[end] != ' ') ++end;
    if (end > at) out.emplace_back(s.substr(at, end - at));
    at = end;
  }
}

// The words from `from` to `to` joined with one blank between them.
void joinedInto(std::string& out, const std::vector<std::string_view>& w, size_t from, size_t to) {
  out.clear();
  for (size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ' ';
    out += w[i];
  }
}

// Whether the words joined would hold a digit, without joining them.
bool anyDigit(const std::vector<std::string_view>& w, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (hasDigit(w[i])) return true;
  return false;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "City, ST 12345", "City, ON K1A 0B1", "City, ST", "City, 12345". The
// parts are made only once the line is found in this form.
bool cityCommaForm(std::string_view line, AddressParts& p) {
  size_t comma = line.rfind(',');
  std::string_view city = trimmed(line.substr(0, comma));
  if (city.empty() || hasDigit(city)) return false;
  std::vector<std::string_view>& w = p.words;
  words(line.substr(comma + 1), w);
  // The state is the words before `end`, the postal code those after it.
  size_t end = w.size();
  if (end > 0 && postalPiece(w[end - 1])) {
    --end;
    if (end > 0 && w[end - 1].size() <= 4 && postalPiece(w[end - 1])) --end;
  }
  bool noPost = end == w.size();
  // Joined, the state words are two capitals only when they are one word.
  if (anyDigit(w, 0, end) || (noPost && !(end == 1 && stateCode(w[0])))) return false;
  p.city.assign(city);
  joinedInto(p.state, w, 0, end);
  joinedInto(p.postalCode, w, end, w.size());
  return true;
}

// "8001 Zürich", "City ST 12345".
bool cityBlankForm(std::string_view line, AddressParts& p) {
  std::vector<std::string_view>& w = p.words;
  words(line, w);
  if (w.size() < 2) return false;
  if (allDigits(w[0]) && w[0].size() >= 4 && w[0].size() <= 5) {
    if (anyDigit(w, 1, w.size())) return false;
    p.postalCode.assign(w[0]);
    joinedInto(p.city, w, 1, w.size());
    return true;
  }
  size_t n = w.size();
  if (n >= 3 && postalPiece(w[n - 1]) && allDigits(w[n - 1].substr(0, 5)) && w[n - 1].size() >= 5 &&
      stateCode(w[n - 2])) {
    if (anyDigit(w, 0, n - 2)) return false;
    joinedInto(p.city, w, 0, n - 2);
    p.state.assign(w[n - 2]);
    p.postalCode.assign(w[n - 1]);
    return true;
  }
  return false;
}

bool cityLineRead(std::string_view line, AddressParts& p) {
  return line.find(',') != std::string_view::npos ? cityCommaForm(line, p) : cityBlankForm(line, p);
}

// What is known of the line: its entry, emptied where it held another.
LabelLineRead& lineRead(std::string_view line, AddressParts& p) {
  LabelLineRead& seen = p.linesRead[textHash(line) % p.linesRead.size()];
  if (seen.line.empty() || seen.line != line) {
    seen.line.assign(line);
    seen.cityKnown = seen.countryKnown = false;
  }
  return seen;
}

// Whether the line is in a city form, its parts made as cityLineRead makes
// them; a line met before is not read again.
bool cityLine(std::string_view line, AddressParts& p) {
  LabelLineRead& seen = lineRead(line, p);
  if (!seen.cityKnown) {
    seen.cityKnown = true;
    seen.city = cityLineRead(line, p);
    if (seen.city) {
      seen.town = p.city;
      seen.state = p.state;
      seen.postalCode = p.postalCode;
    }
    return seen.city;
  }
  if (seen.city) {
    p.city.assign(seen.town);
    p.state.assign(seen.state);
    p.postalCode.assign(seen.postalCode);
  }
  return seen.city;
}

// Countries as a last label line names them, upper case, without dots.
constexpr std::string_view kCountries[] = {
    "USA", "US", "UNITED STATES", "UNITED STATES OF AMERICA", "AMERICA", "CANADA", "MEXICO",
    "ENGLAND", "SCOTLAND", "WALES", "IRELAND", "NORTHERN IRELAND", "UK", "UNITED KINGDOM",
    "GREAT BRITAIN", "GERMANY", "DEUTSCHLAND", "SWITZERLAND", "SCHWEIZ", "SUISSE", "AUSTRIA",
    "FRANCE", "ITALY", "ITALIA", "SPAIN", "PORTUGAL", "NETHERLANDS", "THE NETHERLANDS", "HOLLAND",
    "BELGIUM", "LUXEMBOURG", "DENMARK", "DANMARK", "NORWAY", "NORGE", "SWEDEN", "SVERIGE",
    "FINLAND", "ICELAND", "POLAND", "CZECH REPUBLIC", "HUNGARY", "RUSSIA", "UKRAINE", "GREECE",
    "AUSTRALIA", "NEW ZEALAND", "SOUTH AFRICA", "JAPAN", "CHINA", "PHILIPPINES", "BRAZIL",
    "ARGENTINA", "CHILE", "PERU", "TONGA", "SAMOA"};

bool namesCountryRead(std::string_view line) {
  // No country's name is longer, and none has a digit or a comma (most
  // last lines are city lines and have both).
  char key[32];
  size_t n = 0;
  for (char c : line) {
    if (c == '.') continue;
    if (n == sizeof key || (c >= '0' && c <= '9') || c == ',') return false;
    // The programs run in the C locale, where only a to z have capitals.
    key[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (std::string_view country : kCountries)
    if (std::string_view(key, n) == country) return true;
  return false;
}

// The same, a line met before not read again.
bool namesCountry(std::string_view line, AddressParts& p) {
  LabelLineRead& seen = lineRead(line, p);
  if (!seen.countryKnown) {
    seen.countryKnown = true;
    seen.country = namesCountryRead(line);
  }
  return seen.country;
}

}  // namespace

AddressParts addressParts(const std::vector<std::string>& lines) {
  AddressParts p;
  std::vector<std::string_view> views(lines.begin(), lines.end());
  addressPartsInto(views.data(), views.size(), p);
  return p;
}

void addressPartsInto(const std::string_view* lines, size_t count, AddressParts& p) {
  for (std::string* part : {&p.line1, &p.line2, &p.city, &p.state, &p.postalCode, &p.country}) part->clear();
  // The unplaced lines keep their storage too: the first `kept` of them
  // are this address's.
  size_t kept = 0;
  auto unplace = [&](std::string_view line) {
    if (kept < p.unplaced.size()) {
      p.unplaced[kept].assign(line);
    } else {
      p.unplaced.emplace_back(line);
    }
    ++kept;
  };
  size_t end = count;
  if (end > 1 && namesCountry(lines[end - 1], p)) p.country.assign(lines[--end]);
  // The city line is the last one in a city form; a line after it (an
  // "Attn:" line) is kept aside. The first line is the addressee when
  // others follow it, so it is no city.
  size_t city = end;
  for (size_t i = end; i-- > 0;) {
    if (i == 0 && end > 1) break;
    if (cityLine(lines[i], p)) {
      city = i;
      break;
    }
  }
  size_t street = 0;
  if (city >= 2 || (city == 1 && city < end && !hasDigit(lines[0]))) {
    unplace(lines[0]);
    street = 1;
  }
  if (street < city) p.line1.assign(lines[street++]);
  if (street < city) p.line2.assign(lines[street++]);
  for (; street < city; ++street) unplace(lines[street]);
  for (size_t i = city + 1; i < end; ++i) unplace(lines[i]);
  p.unplaced.resize(kept);
  // The words looked at point into the lines: none is kept past them.
  p.words.clear();
}

}  // namespace klg
