// The user's documents against the programs they describe: every screen the
// README and the guide show is replayed on a fresh sample installation and
// compared with what the module draws, every text the guide quotes is one the
// module has, and every relative link of the documents leads somewhere.
//
// A screen of the guide is a fenced block after a comment that the reader
// does not see:
//
//   <!-- screen keys="21<Enter>" rows="1-17" -->
//
// keys is the key script (the scripted console's syntax) that reaches the
// screen from the start of the module; the block is the last frame the
// script leaves, rows A to B (default 1 to 25), blanks at the line ends cut.
// With KLG_GUIDE_UPDATE=1 in the environment the test writes the frames into
// the documents instead of comparing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

#ifndef KLG_SOURCE_DIR
#error "KLG_SOURCE_DIR must name the source tree"
#endif

namespace fs = std::filesystem;
using klgtest::Frame;
using klgtest::readFile;

namespace {

const fs::path kSource = KLG_SOURCE_DIR;

std::string trimRight(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One screen block of the guide.
struct Screen {
  size_t marker = 0;       // line index of the comment
  size_t first = 0, end = 0;  // line indexes of the block's text: [first, end)
  std::string keys;
  int fromRow = 1, toRow = 25;
  bool rowsGiven = false;
};

std::string attribute(const std::string& comment, const std::string& name) {
  const std::string open = " " + name + "=\"";
  size_t at = comment.find(open);
  if (at == std::string::npos) return "";
  at += open.size();
  return comment.substr(at, comment.find('"', at) - at);
}

std::vector<Screen> screensOf(const std::vector<std::string>& lines) {
  std::vector<Screen> screens;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("<!-- screen ", 0) != 0) continue;
    Screen s;
    s.marker = i;
    s.keys = attribute(lines[i], "keys");
    const std::string rows = attribute(lines[i], "rows");
    if (!rows.empty()) {
      s.rowsGiven = true;
      EXPECT_EQ(std::sscanf(rows.c_str(), "%d-%d", &s.fromRow, &s.toRow), 2) << "line " << i + 1;
    }
    EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].rfind("```", 0) == 0)
        << "line " << i + 2 << ": a screen block starts right under its comment";
    s.first = i + 2;
    s.end = s.first;
    while (s.end < lines.size() && lines[s.end].rfind("```", 0) != 0) ++s.end;
    EXPECT_LT(s.end, lines.size()) << "line " << i + 1 << ": the block does not end";
    screens.push_back(s);
  }
  return screens;
}

// The screen the key script leaves, from a fresh sample installation.
Frame replay(const std::string& keys) {
  klgtest::Install inst;
  std::vector<Frame> frames;
  const int status = klgtest::runProgram(inst.dir.path, keys, &frames);
  EXPECT_EQ(status, 3) << keys << ": the script should end while the module waits";
  if (frames.empty()) return Frame{0, 0, 0, std::vector<std::string>(25)};
  return frames.back();
}

std::vector<std::string> rowsOf(const Frame& f, int from, int to) {
  std::vector<std::string> rows;
  for (int r = from; r <= to; ++r) rows.push_back(trimRight(f.row_(r)));
  return rows;
}

// Double-quoted texts of the guide's prose (outside blocks and comments); a
// quote may run on over a line end, as a paragraph is wrapped.
std::vector<std::string> quotedTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> paragraphs(1);
  bool inBlock = false;
  for (const std::string& line : lines) {
    if (line.rfind("```", 0) == 0) inBlock = !inBlock;
    if (inBlock || line.rfind("<!--", 0) == 0 || line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
      continue;
    }
    const size_t text = line.find_first_not_of(' ');
    if (!paragraphs.back().empty()) paragraphs.back() += ' ';
    paragraphs.back() += line.substr(text);
  }
  std::vector<std::string> quotes;
  for (const std::string& p : paragraphs) {
    EXPECT_EQ(std::count(p.begin(), p.end(), '"') % 2, 0) << "a quote that does not end: " << p;
    for (size_t open = p.find('"'); open != std::string::npos; open = p.find('"', open + 1)) {
      const size_t close = p.find('"', open + 1);
      if (close == std::string::npos) break;
      quotes.push_back(p.substr(open + 1, close - open - 1));
      open = close;
    }
  }
  return quotes;
}

std::string sourceText() {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(kSource / "src"))
    if (e.is_regular_file()) all += readFile(e.path().string());
  return all;
}

// The texts between the bars of a table row, trimmed.
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  for (size_t bar = row.find('|'); bar != std::string::npos;) {
    const size_t next = row.find('|', bar + 1);
    if (next == std::string::npos) break;
    std::string cell = trimRight(row.substr(bar + 1, next - bar - 1));
    cells.push_back(cell.substr(std::min(cell.size(), cell.find_first_not_of(' '))));
    bar = next;
  }
  return cells;
}

// The word of letters, digits and underscores that `text` has at `at`.
std::string wordAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
  return text.substr(at, end - at);
}

// The screens of one document; with KLG_GUIDE_UPDATE set, written into it.
// The rows of every replayed screen are added to `drawn`.
void checkScreens(const fs::path& doc, std::vector<std::string>& drawn) {
  SCOPED_TRACE(doc.filename().string());
  std::vector<std::string> lines = linesOf(readFile(doc.string()));
  const std::vector<Screen> screens = screensOf(lines);
  ASSERT_FALSE(screens.empty());
  const bool update = std::getenv("KLG_GUIDE_UPDATE") != nullptr;
  // Written from the last block up, so that earlier line indexes hold.
  for (auto s = screens.rbegin(); s != screens.rend(); ++s) {
    SCOPED_TRACE("line " + std::to_string(s->marker + 1) + ": keys \"" + s->keys + "\"");
    const Frame frame = replay(s->keys);
    for (int r = 1; r <= 25; ++r) drawn.push_back(frame.row_(r));
    if (update) {
      Screen w = *s;
      if (!w.rowsGiven) {
        w.fromRow = 1;
        w.toRow = 25;
        while (w.fromRow < 25 && trimRight(frame.row_(w.fromRow)).empty()) ++w.fromRow;
        while (w.toRow > w.fromRow && trimRight(frame.row_(w.toRow)).empty()) --w.toRow;
        lines[w.marker] = "<!-- screen keys=\"" + w.keys + "\" rows=\"" + std::to_string(w.fromRow) + "-" +
                          std::to_string(w.toRow) + "\" -->";
      }
      const std::vector<std::string> rows = rowsOf(frame, w.fromRow, w.toRow);
      lines.erase(lines.begin() + static_cast<long>(w.first), lines.begin() + static_cast<long>(w.end));
      lines.insert(lines.begin() + static_cast<long>(w.first), rows.begin(), rows.end());
      continue;
    }
    const std::vector<std::string> shown(lines.begin() + static_cast<long>(s->first),
                                         lines.begin() + static_cast<long>(s->end));
    EXPECT_EQ(shown, rowsOf(frame, s->fromRow, s->toRow));
  }
  if (update) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    klgtest::writeFile(doc.string(), text);
  }
}

// A key sequence a document walks through, marked <!-- run keys="..."
// status="N" -->, ends the module with that status.
void checkRuns(const fs::path& doc) {
  const std::vector<std::string> lines = linesOf(readFile(doc.string()));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("<!-- run ", 0) != 0) continue;
    SCOPED_TRACE(doc.filename().string() + " line " + std::to_string(i + 1));
    klgtest::Install inst;
    const int status = klgtest::runProgram(inst.dir.path, attribute(lines[i], "keys"), nullptr);
    EXPECT_EQ(status, std::atoi(attribute(lines[i], "status").c_str()));
  }
}

TEST(Guide, EveryScreenIsOneTheModuleDraws) {
  std::vector<std::string> drawn;  // every row of every replayed screen
  for (const fs::path& doc : {kSource / "README.md", kSource / "docs" / "guide.md"}) {
    checkScreens(doc, drawn);
    checkRuns(doc);
  }
  if (std::getenv("KLG_GUIDE_UPDATE") != nullptr) return;

  // A text quoted in the prose is on one of the screens, or one the module
  // has that no screen of the guide catches (a message a pause takes away).
  const std::string source = sourceText();
  for (const std::string& quote : quotedTexts(linesOf(readFile((kSource / "docs" / "guide.md").string())))) {
    bool found = source.find(quote) != std::string::npos;
    for (size_t i = 0; !found && i < drawn.size(); ++i) found = drawn[i].find(quote) != std::string::npos;
    EXPECT_TRUE(found) << "\"" << quote << "\" is neither on a screen of the guide nor in the module";
  }
}

// The guide's table of field positions names each position by the column
// heading of the shipped catalogue, the one a new installation gets.
TEST(Guide, ThePositionTableIsTheCatalogue) {
  const std::vector<std::string> guide = linesOf(readFile((kSource / "docs" / "guide.md").string()));
  std::vector<std::string> catalogue = linesOf(readFile((kSource / "data" / "KLGSPCFT.KLG").string()));
  auto heading = [&](int pos) {
    const std::string& line = catalogue[static_cast<size_t>(pos - 1)];
    return trimRight(line.substr(3, line.find('|') - 3));
  };
  std::set<int> named;
  bool inTable = false;
  for (const std::string& line : guide) {
    if (line == "<!-- positions -->") inTable = true;
    if (line == "<!-- end positions -->") inTable = false;
    if (!inTable || line.rfind("| ", 0) != 0 || line.rfind("| pos", 0) == 0) continue;
    const std::vector<std::string> cells = cellsOf(line);
    ASSERT_EQ(cells.size() % 2, 0u) << line;
    for (size_t c = 0; c < cells.size(); c += 2) {
      const int pos = std::atoi(cells[c].c_str());
      ASSERT_TRUE(pos >= 1 && pos <= 90) << line;
      EXPECT_EQ(cells[c + 1], heading(pos)) << "position " << pos;
      named.insert(pos);
    }
  }
  EXPECT_EQ(named.size(), 90u);
}

// The anchor GitHub gives a heading.
std::string anchorOf(const std::string& heading) {
  std::string a;
  for (char c : heading) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
      a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ')
      a += '-';
  }
  return a;
}

std::set<std::string> anchorsOf(const fs::path& md) {
  std::set<std::string> anchors;
  bool inBlock = false;
  for (const std::string& line : linesOf(readFile(md.string()))) {
    if (line.rfind("```", 0) == 0) inBlock = !inBlock;
    if (inBlock || line.empty() || line[0] != '#') continue;
    anchors.insert(anchorOf(trimRight(line.substr(line.find_first_not_of('#') + 1))));
  }
  return anchors;
}

TEST(Documents, EveryRelativeLinkResolves) {
  std::vector<fs::path> documents = {kSource / "README.md"};
  for (const auto& e : fs::directory_iterator(kSource / "docs"))
    if (e.path().extension() == ".md") documents.push_back(e.path());
  int links = 0;
  for (const fs::path& doc : documents) {
    const std::string text = readFile(doc.string());
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const size_t close = text.find_first_of(") \n", at + 2);
      if (close == std::string::npos || text[close] != ')') continue;
      const std::string target = text.substr(at + 2, close - at - 2);
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      SCOPED_TRACE(doc.filename().string() + ": " + target);
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path resolved = file.empty() ? doc : doc.parent_path() / file;
      EXPECT_TRUE(fs::exists(resolved)) << resolved;
      if (hash != std::string::npos && fs::exists(resolved)) {
        EXPECT_EQ(anchorsOf(resolved).count(target.substr(hash + 1)), 1u) << "no such heading";
      }
      ++links;
    }
  }
  EXPECT_GT(links, 10);
}

// scripts/run.sh builds every program the build defines.
TEST(Documents, RunScriptBuildsEveryProgram) {
  const std::string run = readFile((kSource / "scripts" / "run.sh").string());
  const size_t targets = run.find("--target ");
  ASSERT_NE(targets, std::string::npos);
  const std::string line = run.substr(targets, run.find('\n', targets) - targets) + " ";
  int programs = 0;
  for (const fs::path& cmake : {kSource / "CMakeLists.txt", kSource / "tools" / "CMakeLists.txt"}) {
    const std::string text = readFile(cmake.string());
    const std::string command = "add_executable(";
    for (size_t at = text.find(command); at != std::string::npos; at = text.find(command, at + 1)) {
      const std::string program = wordAt(text, at + command.size());
      EXPECT_NE(line.find(" " + program + " "), std::string::npos) << program;
      ++programs;
    }
  }
  EXPECT_EQ(programs, 5);
}

}  // namespace
