// Reading the PDF printers' files back with poppler's tools, and the pages
// a printer stream stands for, for comparing the two.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"

#include "support/e2e.h"

namespace pdftest {

// Skips the test when poppler-utils (pdftotext, pdfinfo) is not installed.
#define SKIP_WITHOUT_POPPLER()                                                        \
  do {                                                                                \
    if (!pdftest::havePoppler())                                                      \
      GTEST_SKIP() << "pdftotext and pdfinfo (Debian poppler-utils) are not installed"; \
  } while (0)

bool havePoppler();
// Standard output of a shell command.
std::string commandOutput(const std::string& command);

// The .pdf files of a folder, sorted, and every other name in it.
std::vector<std::string> pdfFiles(const std::string& folder);
std::vector<std::string> otherFiles(const std::string& folder);

int pageCount(const std::string& pdf);
// pdfinfo's "Page size:" value, e.g. "612 x 792 pts (letter)".
std::string pageSize(const std::string& pdf);

// Lines of each page; blank lines left out, trailing blanks cut.
using PagesText = std::vector<std::vector<std::string>>;

// The text of a PDF as pdftotext lays it out at a fixed pitch (points on the
// paper), the left margin common to every line taken off.
PagesText pdfText(const std::string& pdf, double pitchOnPaper);

// The pages of a printer stream of the sample's printer codes: the codes of
// the installation's PTRCODE1.KLG taken out, pages split at form feeds.
// `lines` gets every line of each page, blank ones too.
PagesText streamText(const klgtest::Install& inst, const std::string& stream,
                     PagesText* lines = nullptr);
size_t formFeeds(const std::string& stream);

// The scale of an 8.5 x `formLength` inch form on the paper: 1, or less to
// fit inside margins of 6 mm.
double formScale(double paperWidth, double paperHeight, double formLengthInches = 11);

struct Word {
  double xMin = 0, yMin = 0;
  std::string text;
};
struct BoxPage {
  double width = 0, height = 0;
  std::vector<Word> words;
};
std::vector<BoxPage> pdfWords(const std::string& pdf);

// ---------------------------------------------------------------------------

inline bool havePoppler() {
  return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") == 0;
}

inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

namespace detail {

inline std::vector<std::string> names(const std::string& folder, bool pdf) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    bool isPdf = name.size() > 4 && name.substr(name.size() - 4) == ".pdf" && name[0] != '.';
    if (isPdf == pdf) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

inline std::string infoField(const std::string& pdf, const std::string& field) {
  std::istringstream in(commandOutput("pdfinfo " + detail::quoted(pdf) + " 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::string value = line.substr(field.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return "";
}

inline void rtrim(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

inline std::string unescapeXml(std::string s) {
  const std::pair<const char*, const char*> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : kEntities) {
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::strlen(from), to);
  }
  return s;
}

}  // namespace detail

inline std::vector<std::string> pdfFiles(const std::string& folder) { return detail::names(folder, true); }
inline std::vector<std::string> otherFiles(const std::string& folder) { return detail::names(folder, false); }

inline int pageCount(const std::string& pdf) {
  std::string pages = detail::infoField(pdf, "Pages");
  return pages.empty() ? -1 : std::stoi(pages);
}

inline std::string pageSize(const std::string& pdf) { return detail::infoField(pdf, "Page size"); }

inline PagesText pdfText(const std::string& pdf, double pitchOnPaper) {
  char pitch[32];
  std::snprintf(pitch, sizeof pitch, "%.6f", pitchOnPaper);
  std::string text =
      commandOutput("pdftotext -layout -fixed " + std::string(pitch) + " " + detail::quoted(pdf) + " -");
  PagesText pages(1);
  std::istringstream in(text);
  std::string line;
  size_t indent = std::string::npos;
  while (std::getline(in, line)) {
    for (size_t ff; (ff = line.find('\f')) != std::string::npos;) {
      pages.emplace_back();
      line.erase(ff, 1);
    }
    detail::rtrim(line);
    if (line.empty()) continue;
    indent = std::min(indent, line.find_first_not_of(' '));
    pages.back().push_back(line);
  }
  if (pages.back().empty()) pages.pop_back();  // pdftotext ends every page with a form feed
  for (auto& page : pages)
    for (auto& l : page) l.erase(0, indent);
  return pages;
}

inline PagesText streamText(const klgtest::Install& inst, const std::string& stream, PagesText* lines) {
  std::vector<std::string> codes;
  for (int n = 2; n <= 11; ++n) {
    std::string code = inst.line("PTRCODE1.KLG", n);
    if (!code.empty()) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string text = stream;
  for (const std::string& code : codes)
    for (size_t at; (at = text.find(code)) != std::string::npos;) text.erase(at, code.size());
  PagesText pages, all;
  size_t from = 0;
  for (size_t ff; (ff = text.find('\f', from)) != std::string::npos || from < text.size(); from = ff + 1) {
    if (ff == std::string::npos) ff = text.size();
    std::string page = text.substr(from, ff - from);
    pages.emplace_back();
    all.emplace_back();
    size_t at = 0;
    for (size_t end; at < page.size(); at = end + 2) {
      end = page.find("\r\n", at);
      if (end == std::string::npos) end = page.size();
      std::string l = klg::cp437ToUtf8(page.substr(at, end - at));
      detail::rtrim(l);
      all.back().push_back(l);
      if (!l.empty()) pages.back().push_back(l);
    }
    if (ff == text.size()) break;
  }
  if (lines != nullptr) *lines = all;
  return pages;
}

inline size_t formFeeds(const std::string& stream) { return std::count(stream.begin(), stream.end(), '\f'); }

inline double formScale(double paperWidth, double paperHeight, double formLengthInches) {
  const double margin = 6 / 25.4 * 72;
  return std::min({1.0, (paperWidth - 2 * margin) / 612, (paperHeight - 2 * margin) / (formLengthInches * 72)});
}

inline std::vector<BoxPage> pdfWords(const std::string& pdf) {
  std::string xml = commandOutput("pdftotext -bbox " + detail::quoted(pdf) + " -");
  std::vector<BoxPage> pages;
  auto attribute = [&](size_t from, const std::string& name) {
    size_t at = xml.find(name + "=\"", from) + name.size() + 2;
    return std::stod(xml.substr(at, xml.find('"', at) - at));
  };
  for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
    if (xml.compare(at, 6, "<page ") == 0) {
      pages.push_back({attribute(at, "width"), attribute(at, "height"), {}});
    } else if (xml.compare(at, 6, "<word ") == 0 && !pages.empty()) {
      size_t text = xml.find('>', at) + 1;
      size_t end = xml.find("</word>", text);
      pages.back().words.push_back({attribute(at, "xMin"), attribute(at, "yMin"),
                                    detail::unescapeXml(xml.substr(text, end - text))});
    }
  }
  return pages;
}

// The stem of a PDF printer's file name, "LPT1-YYYYMMDD-HHMMSS" with the
// given start and a time of day, when the name is that stem, an optional
// "-n" and ".pdf"; else "".
inline std::string jobStem(const std::string& name, const std::string& start) {
  if (name.compare(0, start.size(), start) != 0 || name.size() < start.size() + 10) return "";
  std::string time = name.substr(start.size(), 6);
  if (time.find_first_not_of("0123456789") != std::string::npos) return "";
  if (std::stoi(time.substr(0, 2)) > 23 || std::stoi(time.substr(2, 2)) > 59 ||
      std::stoi(time.substr(4, 2)) > 59)
    return "";
  std::string rest = name.substr(start.size() + 6);
  if (rest.size() < 4 || rest.substr(rest.size() - 4) != ".pdf") return "";
  std::string number = rest.substr(0, rest.size() - 4);
  bool numbered = number.size() >= 2 && number[0] == '-' && number[1] != '0' &&
                  number.find_first_not_of("0123456789", 1) == std::string::npos;
  return number.empty() || numbered ? start + time : "";
}

}  // namespace pdftest
