#include <string>
#include <utility>

#include "app/config.h"
#include "app/module.h"
#include "drivers/formats.h"

namespace klg {
namespace {

const char* kChildTail = "|                   06N##### ";
// The number counts the mask with its closing blank: 11 is the ten characters from backslash to
// backslash plus one.
const char* kDateTail = "|              11A\\        \\ ";
const char* kLabelTail = "|          15A\\            \\ ";

std::string fitted(const std::string& text, size_t width) {
  std::string t = text.substr(0, width);
  t.resize(width, ' ');
  return t;
}

// A line of the catalogue file without its first three and last character;
// shorter lines give an empty entry. Cut where it lies.
std::string entryOfLine(std::string& line) {
  if (line.size() < 4) return std::string();
  line.pop_back();
  line.erase(0, 3);
  return std::move(line);
}

void religiousEntries(FieldCatalog& cat, const std::string& style) {
  bool lds = style == "LDS";
  // LDS counts as a CHR style too: only entry 27 tells the two apart.
  bool chr = lds || style == "CHR";
  cat.entry[27] = std::string(lds ? "Baptz-Date" : "Rel-Date-1") + kDateTail;
  cat.entry[28] = std::string(chr ? "Chr-Date  " : "Rel-Date-2") + kDateTail;
  cat.entry[29] = chr ? "Chr-Place-Town    |      19A\\                \\ "
                      : "Rel-Place-Town    |      19A\\                \\ ";
  cat.entry[30] = std::string(chr ? "Chr-County" : "Rel-County") + kDateTail;
  cat.entry[31] = chr ? "Chr-St/Country |         15A\\            \\ "
                      : "Rel-St/Country|          15A\\            \\ ";
}

void userLabelEntries(FieldCatalog& cat, const Config& cfg) {
  cat.entry[61] = fitted(cfg.userLabels[0], 14) + kLabelTail;
  // Labels 7 to 12 go to entries 68 to 73; entries 62 to 67 are filled below.
  for (int k = 7; k <= 12; ++k) cat.entry[61 + k] = fitted(cfg.userLabels[k], 14) + kLabelTail;
  static const char* kLds[6] = {"SldParDate", "SldParTmpl", "Endow-Date",
                                "Endow-Tmpl", "SldSpoDate", "SldSpoTmpl"};
  for (int k = 1; k <= 6; ++k) {
    std::string head = cfg.religiousStyle == "LDS" ? kLds[k - 1] : fitted(cfg.userLabels[k], 10);
    cat.entry[61 + k] = head + kDateTail;
  }
}

}  // namespace

void loadFieldCatalog(Module& m) {
  std::string lines[kCatalogEntries + 1];
  loadLines(m, kFileCatalog, kCatalogEntries, lines);
  FieldCatalog& cat = m.cat;
  for (int k = 1; k <= kCatalogEntries; ++k) cat.entry[k] = entryOfLine(lines[k]);
  for (int k = 1; k <= 9; ++k) cat.entry[11 + k] = "Ch#0" + std::to_string(k) + kChildTail;
  // The child entries lie in two runs: children 1 to 9 at 12 to 20, children 10 to 20 at 43 to 53.
  for (int k = 10; k <= 20; ++k) cat.entry[33 + k] = "Ch#" + std::to_string(k) + kChildTail;
  religiousEntries(cat, m.cfg.religiousStyle);
  userLabelEntries(cat, m.cfg);
}

}  // namespace klg
