#include "gedcom/dates.h"

#include <array>
#include <cctype>
#include <vector>

namespace klg {
namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<const char*, 12> kMonthNames = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

struct Token {
  std::string text;
  bool number = false;
  char sepAfter = 0;  // the separator that followed: ' ', '-', '/', '.', ',' or 0 at the end
};

// 1..12 for a month word ("MAR", "MARCH", "SEPT"), else 0.
int monthOf(const std::string& word) {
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

int numberOf(const std::string& digits) {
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
  char digits[8];
  int d = 0;
  for (int y = year; y > 0 && d < 8; y /= 10) digits[d++] = static_cast<char>('0' + y % 10);
  while (d > 0) buf[n++] = digits[--d];
  return std::string(buf, static_cast<size_t>(n));
}

bool split(std::string_view text, std::vector<Token>& tokens) {
  Token cur;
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
    cur.sepAfter = sep;
    tokens.push_back(cur);
    cur = Token{};
    return true;
  };
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
      if (!cur.text.empty() && !cur.number) return false;
      cur.number = true;
      cur.text += c;
    } else if (std::isalpha(u)) {
      if (!cur.text.empty() && cur.number) return false;
      cur.text += static_cast<char>(std::toupper(u));
    } else if (c == ' ' || c == '-' || c == '/' || c == '.' || c == ',') {
      if (!close(c)) return false;
    } else {
      return false;
    }
  }
  return close(0);
}

// The qualifier words and their common spellings.
std::string qualifierOf(const std::string& word) {
  static const struct {
    const char* word;
    const char* tag;
  } kWords[] = {{"ABT", "ABT"},   {"ABOUT", "ABT"}, {"CA", "ABT"},  {"CIRCA", "ABT"},
                {"C", "ABT"},     {"CIR", "ABT"},   {"APPROX", "ABT"}, {"BEF", "BEF"},
                {"BEFORE", "BEF"}, {"BFR", "BEF"},  {"AFT", "AFT"},  {"AFTER", "AFT"},
                {"EST", "EST"},   {"ESTIMATED", "EST"}, {"CAL", "CAL"}, {"CALC", "CAL"},
                {"CALCULATED", "CAL"}};
  for (const auto& w : kWords)
    if (word == w.word) return w.tag;
  return "";
}

// The date without its qualifier; empty when it is none.
std::string plainDate(std::vector<Token> t, bool dayFirst) {
  if (t.empty()) return "";
  // "MAR 4, 1890": the month's name first, American order.
  if (t.size() == 3 && !t[0].number && t[1].number && t[2].number && monthOf(t[0].text)) {
    std::swap(t[0], t[1]);
  }
  if (t.size() == 1) {
    return yearOk(t[0]) ? std::to_string(numberOf(t[0].text)) : "";
  }
  if (t.size() == 2) {
    if (!yearOk(t[1])) return "";
    int year = numberOf(t[1].text);
    int month = t[0].number ? numberOf(t[0].text) : monthOf(t[0].text);
    if (t[0].number && (t[0].text.size() > 2 || t[0].sepAfter == ' ')) return "";
    if (t[0].number && month == 0) return std::to_string(year);
    if (month < 1 || month > 12) return "";
    return dayMonthYear(0, month, year);
  }
  if (t.size() != 3 || !yearOk(t[2]) || !t[0].number) return "";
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

// "MM-DD-YYYY" as the system itself writes dates, without the general
// reading; nullopt-like empty result when it is not exactly that form.
std::string systemDate(std::string_view t, bool dayFirst) {
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return "";
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (t[i] < '0' || t[i] > '9') return "";
  int a = (t[0] - '0') * 10 + (t[1] - '0'), b = (t[3] - '0') * 10 + (t[4] - '0');
  int year = 0;
  for (size_t i = 6; i < 10; ++i) year = year * 10 + (t[i] - '0');
  int month = dayFirst ? b : a, day = dayFirst ? a : b;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysIn(month, year)) return "";
  return dayMonthYear(day, month, year);
}

}  // namespace

std::string gedcomDate(std::string_view text, bool dayFirst) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return "";
  std::string quick = systemDate(text, dayFirst);
  if (!quick.empty()) return quick;
  std::string_view core = text;
  bool doubt = false;
  if (core.back() == '?') {
    doubt = true;
    core.remove_suffix(1);
    while (!core.empty() && core.back() == ' ') core.remove_suffix(1);
  }
  std::vector<Token> tokens;
  if (!split(core, tokens) || tokens.empty()) return phrase(text);
  std::string qualifier;
  if (!tokens[0].number) {
    qualifier = qualifierOf(tokens[0].text);
    if (!qualifier.empty()) tokens.erase(tokens.begin());
  }
  if (doubt) {
    if (!qualifier.empty()) return phrase(text);
    qualifier = "ABT";
  }
  std::string date = plainDate(tokens, dayFirst);
  if (date.empty()) return phrase(text);
  return qualifier.empty() ? date : qualifier + " " + date;
}

}  // namespace klg
