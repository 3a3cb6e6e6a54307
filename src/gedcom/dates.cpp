#include "gedcom/dates.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstring>

namespace klg {
namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// The same, each with the blank after it.
constexpr char kMonthWords[] = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC ";
constexpr std::array<std::string_view, 12> kMonthNames = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

struct Token {
  std::string_view text;  // upper case
  bool number = false;
  char sepAfter = 0;  // the separator that followed: ' ', '-', '/', '.', ',' or 0 at the end
};

// A date reads as one with at most a qualifier and three parts: more
// parts make it a date phrase, whatever they are.
constexpr size_t kMaxTokens = 4;

struct Tokens {
  std::array<Token, kMaxTokens> t{};
  size_t size = 0;
  bool empty() const { return size == 0; }
  Token& back() { return t[size - 1]; }
};

// 1..12 for a month word ("MAR", "MARCH", "SEPT"), else 0.
int monthOf(std::string_view word) {
  if (word.size() < 3) return 0;
  for (int i = 0; i < 12; ++i) {
    std::string_view full = kMonthNames[static_cast<size_t>(i)];
    if (word.size() <= full.size() && full.substr(0, word.size()) == word) return i + 1;
  }
  return 0;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && leapYear(year)) return 29;
  return kDays[month - 1];
}

int numberOf(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Years are written with three or four digits; two-digit years are left
// to the reader as text, since their century is unknown.
bool yearOk(const Token& t) { return t.number && t.text.size() >= 3 && t.text.size() <= 4 && numberOf(t.text) >= 1; }

std::string dayMonthYear(int day, int month, int year) {
  char buf[16];
  int n = 0;
  if (day > 0) {
    if (day >= 10) buf[n++] = static_cast<char>('0' + day / 10);
    buf[n++] = static_cast<char>('0' + day % 10);
    buf[n++] = ' ';
  }
  if (month > 0) {
    const char* m = kMonths[static_cast<size_t>(month - 1)];
    buf[n++] = m[0];
    buf[n++] = m[1];
    buf[n++] = m[2];
    buf[n++] = ' ';
  }
  // Years here have one to four digits (see yearOk and systemDate).
  if (year >= 1000) buf[n++] = static_cast<char>('0' + year / 1000 % 10);
  if (year >= 100) buf[n++] = static_cast<char>('0' + year / 100 % 10);
  if (year >= 10) buf[n++] = static_cast<char>('0' + year / 10 % 10);
  if (year >= 1) buf[n++] = static_cast<char>('0' + year % 10);
  return std::string(buf, static_cast<size_t>(n));
}

// `upper` receives the text in upper case; the tokens point into it.
bool split(std::string_view text, std::string& upper, Tokens& tokens) {
  upper.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  Token cur;
  size_t start = 0;
  auto close = [&](char sep) {
    if (cur.text.empty()) {
      // Two separators in a row: only blanks may repeat, or follow others.
      if (sep == ' ' || tokens.empty()) return true;
      if (tokens.back().sepAfter == ' ' || tokens.back().sepAfter == ',') {
        tokens.back().sepAfter = sep;
        return true;
      }
      return false;
    }
    if (tokens.size == kMaxTokens) return false;
    cur.sepAfter = sep;
    tokens.t[tokens.size++] = cur;
    cur = Token{};
    return true;
  };
  std::string_view all = upper;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
      if (!cur.text.empty() && !cur.number) return false;
      cur.number = true;
      cur.text = all.substr(start, i + 1 - start);
    } else if (std::isalpha(u)) {
      if (!cur.text.empty() && cur.number) return false;
      cur.text = all.substr(start, i + 1 - start);
    } else if (c == ' ' || c == '-' || c == '/' || c == '.' || c == ',') {
      if (!close(c)) return false;
      start = i + 1;
    } else {
      return false;
    }
  }
  return close(0);
}

// The qualifier words and their common spellings.
std::string_view qualifierOf(std::string_view word) {
  static constexpr struct {
    std::string_view word;
    std::string_view tag;
  } kWords[] = {{"ABT", "ABT"},   {"ABOUT", "ABT"}, {"CA", "ABT"},  {"CIRCA", "ABT"},
                {"C", "ABT"},     {"CIR", "ABT"},   {"APPROX", "ABT"}, {"BEF", "BEF"},
                {"BEFORE", "BEF"}, {"BFR", "BEF"},  {"AFT", "AFT"},  {"AFTER", "AFT"},
                {"EST", "EST"},   {"ESTIMATED", "EST"}, {"CAL", "CAL"}, {"CALC", "CAL"},
                {"CALCULATED", "CAL"}};
  for (const auto& w : kWords)
    if (word == w.word) return w.tag;
  return "";
}

// "1850-1860" and "1850-60": the years of a range, or 0 when the two tokens
// are none. The short end is a year of the first one's century after it.
int rangeEnd(const Token& from, const Token& to) {
  if (!yearOk(from) || from.sepAfter != '-' || !to.number) return 0;
  int start = numberOf(from.text), end = numberOf(to.text);
  if (to.text.size() == 2) end += start / 100 * 100;
  else if (!yearOk(to)) return 0;
  return end > start ? end : 0;
}

// "1850-03-04": year, month and day.
std::string isoDate(const std::array<Token, kMaxTokens>& t) {
  if (t[0].text.size() != 4 || !yearOk(t[0]) || t[0].sepAfter != '-' || t[1].sepAfter != '-') return "";
  if (!t[1].number || !t[2].number || t[1].text.size() > 2 || t[2].text.size() > 2) return "";
  int year = numberOf(t[0].text), month = numberOf(t[1].text), day = numberOf(t[2].text);
  if (month == 0 && day == 0) return std::to_string(year);
  if (month < 1 || month > 12 || day > daysIn(month, year)) return "";
  return dayMonthYear(day, month, year);
}

// The date without its qualifier; empty when it is none.
std::string plainDate(const Tokens& tokens, size_t from, bool dayFirst) {
  std::array<Token, kMaxTokens> t{};
  size_t size = tokens.size - from;
  for (size_t i = 0; i < size; ++i) t[i] = tokens.t[from + i];
  if (size == 0) return "";
  // A dual year ("1850/51", "4 MAR 1850/51"): the year after, in two digits.
  if (size >= 2 && t[size - 1].number && t[size - 1].text.size() == 2 && yearOk(t[size - 2]) &&
      t[size - 2].sepAfter == '/') {
    int year = numberOf(t[size - 2].text);
    if (numberOf(t[size - 1].text) != (year + 1) % 100) return "";
    Tokens rest = tokens;
    rest.size -= 1;
    rest.back().sepAfter = 0;
    std::string date = size == 2 ? std::to_string(year) : plainDate(rest, from, dayFirst);
    return date.empty() ? "" : date + "/" + std::string(t[size - 1].text);
  }
  if (size == 3 && t[0].number && t[0].text.size() == 4) return isoDate(t);
  // "MAR 4, 1890": the month's name first, American order.
  if (size == 3 && !t[0].number && t[1].number && t[2].number && monthOf(t[0].text)) {
    std::swap(t[0], t[1]);
  }
  if (size == 1) {
    return yearOk(t[0]) ? std::to_string(numberOf(t[0].text)) : "";
  }
  if (size == 2) {
    if (!yearOk(t[1])) return "";
    int year = numberOf(t[1].text);
    int month = t[0].number ? numberOf(t[0].text) : monthOf(t[0].text);
    if (t[0].number && (t[0].text.size() > 2 || t[0].sepAfter == ' ')) return "";
    if (t[0].number && month == 0) return std::to_string(year);
    if (month < 1 || month > 12) return "";
    return dayMonthYear(0, month, year);
  }
  if (size != 3 || !yearOk(t[2]) || !t[0].number) return "";
  if (t[0].text.size() > 2) return "";
  int year = numberOf(t[2].text);
  int day = 0, month = 0;
  if (!t[1].number) {
    month = monthOf(t[1].text);
    day = numberOf(t[0].text);
    if (month == 0) return "";
  } else {
    // All three numbers: one separator throughout, as the dates are typed.
    if (t[0].sepAfter != t[1].sepAfter || t[0].sepAfter == ' ' || t[1].text.size() > 2) return "";
    int a = numberOf(t[0].text), b = numberOf(t[1].text);
    month = dayFirst ? b : a;
    day = dayFirst ? a : b;
    // Unknown parts stored as zeros: "00-00-1850", "03-00-1850".
    if (month == 0 && day == 0) return std::to_string(year);
    if (month < 1 || month > 12) return "";
  }
  if (day == 0) return dayMonthYear(0, month, year);
  if (day > daysIn(month, year)) return "";
  return dayMonthYear(day, month, year);
}

std::string phrase(std::string_view text) {
  std::string out = "(";
  for (char c : text) out += c == '(' ? '[' : c == ')' ? ']' : c;
  return out + ")";
}

}  // namespace

size_t systemDate(std::string_view t, bool dayFirst, char* buf) {
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(t.data());
  unsigned d0 = s[0] - 48u, d1 = s[1] - 48u, d3 = s[3] - 48u, d4 = s[4] - 48u;
  unsigned d6 = s[6] - 48u, d7 = s[7] - 48u, d8 = s[8] - 48u, d9 = s[9] - 48u;
  if (d0 > 9 || d1 > 9 || d3 > 9 || d4 > 9 || d6 > 9 || d7 > 9 || d8 > 9 || d9 > 9) return 0;
  int a = static_cast<int>(d0 * 10 + d1), b = static_cast<int>(d3 * 10 + d4);
  int year = static_cast<int>(d6 * 1000 + d7 * 100 + d8 * 10 + d9);
  int month = dayFirst ? b : a, day = dayFirst ? a : b;
  if (year < 1 || month < 1 || month > 12 || day < 1 || (day > 28 && day > daysIn(month, year))) return 0;
  // Written from the digits as typed, their leading zeros dropped.
  size_t n = 0;
  size_t dayAt = dayFirst ? 0 : 3;
  if (t[dayAt] != '0') buf[n++] = t[dayAt];
  buf[n++] = t[dayAt + 1];
  buf[n++] = ' ';
  std::memcpy(buf + n, kMonthWords + 4 * (month - 1), 4);
  n += 4;
  if (t[6] != '0') {
    std::memcpy(buf + n, t.data() + 6, 4);
    return n + 4;
  }
  size_t y = 7;
  while (t[y] == '0') ++y;
  while (y < 10) buf[n++] = t[y++];
  return n;
}

bool numericDate(std::string_view text) {
  // The form the module itself writes, "MM-DD-YYYY", at once.
  if (text.size() == 10 && text[2] == '-' && text[5] == '-') {
    bool digits = true;
    for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) digits = digits && text[i] >= '0' && text[i] <= '9';
    if (digits) return true;
  }
  int groups = 0;
  bool inDigits = false;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    if (!digit && c != '-' && c != '/' && c != '.' && c != ' ') return false;
    if (digit && !inDigits) ++groups;
    inDigits = digit;
  }
  return groups == 3;
}

std::string_view ldsStatus(std::string_view text, Ordinance ordinance) {
  // Status words are letters first, and short; most fields hold dates.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])) || text.size() > 16) return {};
  char buf[16];
  size_t n = 0;
  for (char c : text) {
    if (c == ' ' || c == '.') continue;
    buf[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string_view word(buf, n);
  static constexpr struct {
    std::string_view spelling;
    std::string_view status;
  } kSpellings[] = {
      {"BIC", "BIC"}, {"CHILD", "CHILD"}, {"COMPLETED", "COMPLETED"}, {"COMPLETE", "COMPLETED"},
      {"COMPL", "COMPLETED"}, {"COMP", "COMPLETED"}, {"DNS", "DNS"}, {"DNS/CAN", "DNS/CAN"},
      {"CANCELED", "CANCELED"}, {"CANCELLED", "CANCELED"}, {"EXCLUDED", "EXCLUDED"},
      {"INFANT", "INFANT"}, {"PRE-1970", "PRE-1970"}, {"PRE1970", "PRE-1970"},
      {"STILLBORN", "STILLBORN"}, {"SUBMITTED", "SUBMITTED"}, {"SUBMIT", "SUBMITTED"},
      {"SUBM", "SUBMITTED"}, {"UNCLEARED", "UNCLEARED"}};
  std::string_view status;
  for (const auto& s : kSpellings)
    if (word == s.spelling) status = s.status;
  if (status.empty()) return {};
  // The values each ordinance may take.
  static constexpr std::string_view kBaptism[] = {"CHILD",     "COMPLETED", "EXCLUDED",  "PRE-1970",
                                                  "STILLBORN", "SUBMITTED", "UNCLEARED", {}};
  static constexpr std::string_view kEndowment[] = {"CHILD",     "COMPLETED", "EXCLUDED",  "INFANT", "PRE-1970",
                                                    "STILLBORN", "SUBMITTED", "UNCLEARED", {}};
  static constexpr std::string_view kChildSealing[] = {"BIC",       "EXCLUDED",  "PRE-1970", "STILLBORN",
                                                       "SUBMITTED", "UNCLEARED", {}};
  static constexpr std::string_view kSpouseSealing[] = {"CANCELED", "COMPLETED", "DNS",       "DNS/CAN",  "EXCLUDED",
                                                        "PRE-1970", "SUBMITTED", "UNCLEARED", {}};
  const std::string_view* allowed = ordinance == Ordinance::Baptism       ? kBaptism
                                    : ordinance == Ordinance::Endowment   ? kEndowment
                                    : ordinance == Ordinance::ChildSealing ? kChildSealing
                                                                           : kSpouseSealing;
  for (; !allowed->empty(); ++allowed)
    if (status == *allowed) return status;
  return {};
}

bool qualifiedYear(std::string_view t) {
  if (t.size() != 8 || t[3] != ' ' || t[4] < '1' || t[4] > '9') return false;
  for (size_t i = 5; i < 8; ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  std::string_view word = t.substr(0, 3);
  return word == "ABT" || word == "BEF" || word == "AFT" || word == "EST" || word == "CAL";
}

std::string gedcomDate(std::string_view text, bool dayFirst) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return "";
  char quick[kSystemDateMax];
  if (size_t n = systemDate(text, dayFirst, quick)) return std::string(quick, n);
  if (qualifiedYear(text)) return std::string(text);
  std::string_view core = text;
  bool doubt = false;
  if (core.back() == '?') {
    doubt = true;
    core.remove_suffix(1);
    while (!core.empty() && core.back() == ' ') core.remove_suffix(1);
  }
  Tokens tokens;
  std::string upper;
  if (!split(core, upper, tokens) || tokens.empty()) return phrase(text);
  std::string_view qualifier;
  size_t from = 0;
  if (!tokens.t[0].number) {
    qualifier = qualifierOf(tokens.t[0].text);
    if (!qualifier.empty()) from = 1;
  }
  if (doubt) {
    if (!qualifier.empty()) return phrase(text);
    qualifier = "ABT";
  }
  if (tokens.size == 2 && qualifier.empty()) {
    int end = rangeEnd(tokens.t[0], tokens.t[1]);
    if (end > 0) return "BET " + std::to_string(numberOf(tokens.t[0].text)) + " AND " + std::to_string(end);
  }
  std::string date = plainDate(tokens, from, dayFirst);
  if (date.empty()) return phrase(text);
  if (qualifier.empty()) return date;
  std::string out(qualifier);
  out += ' ';
  out += date;
  return out;
}

}  // namespace klg
