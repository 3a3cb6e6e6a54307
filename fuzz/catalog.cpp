// The field catalogue built from KLGSPCFT.KLG.
#include "shared.h"

#include <array>
#include <string>

#include "drivers/formats.h"

namespace klgfuzz {
namespace {

// Works out the expected catalogue from the same bytes, style and labels, without the loader's
// help, and then compares it with the loader's result entry by entry.
void fuzzCatalog(const uint8_t* data, size_t size) {
  Input in{data, size};
  // The first byte picks the case and the rest is the file. With 10, 10 % 3 = 1 gives CHR, 10 / 3
  // = 3 is odd and gives the second label set, and 10 / 6 = 1 makes it a later load.
  uint8_t sel = in.byte();
  static const char* kStyles[3] = {"LDS", "CHR", "CUSTOM"};
  static const std::array<std::string, 13> kLabels[2] = {
      {"OCCUPATION", "CONFIRMED", "CONF-PLACE", "IMMIGRATED", "SHIP", "NATURALIZED", "NAT-COURT",
       "RELATIONSHIP", "ALT PHONE", "BIRTHDAY", "NEWSLETTER", "FAMILY ASSN", "REMARKS"},
      {"", "A LABEL MUCH LONGER THAN FOURTEEN", "x", "\x8e\x99\x9a", "TEN CHARS!", "ELEVEN CHARS",
       " ", "FOURTEEN CHARS", "FIFTEEN CHARS..", "|", "\x01\x02", "", "LAST"}};
  std::string style = kStyles[sel % 3];
  const auto& labels = kLabels[(sel / 3) % 2];
  bool laterLoad = (sel / 6) % 2 == 1;
  std::string bytes = in.rest();
  resetWork();
  putFile("KLGSPCFT.KLG", bytes);

  DescriptorGuard fds;
  Session s(script("<Enter><Enter><Enter>"));
  klg::Module& m = s.m();
  m.cfg.fileNames[klg::kFileCatalog] = "KLGSPCFT.KLG";
  m.cfg.religiousStyle = style;
  for (int k = 0; k < 13; ++k) m.cfg.userLabels[static_cast<size_t>(k)] = labels[static_cast<size_t>(k)];
  // The load count is varied, but the expected entries below do not depend on it.
  m.cfg.loadCount = laterLoad ? 1 : 0;

  End end = guarded([&] { klg::loadFieldCatalog(m); });
  std::vector<std::string> lines = referenceLines(bytes);
  if (lines.size() < 98) {
    // A file that is too short is not readable: message, then the Modules Menu.
    check(end == End::LeaveToModulesMenu, "a short catalogue file did not leave to the Modules Menu");
    return;
  }
  check(end == End::Returned, "loading the catalogue did not return");

  // Slot 0 stays unused, so that an index is also the line number in the file, 1 to 98.
  std::array<std::string, 99> want;
  for (int k = 1; k <= 98; ++k) {
    // A line "ABCDEFG" becomes "DEF": from offset 3, 7 - 4 = 3 characters.
    const std::string& l = lines[static_cast<size_t>(k - 1)];
    // The first three and the last character of a line are dropped; lines
    // too short for that give an empty entry.
    want[static_cast<size_t>(k)] = l.size() < 4 ? std::string() : l.substr(3, l.size() - 4);
  }
  // From here on, fixed texts replace what the file gave, so these must come after the loop above.
  // The children fill two separate ranges: 1 to 9 go to entries 12 to 20, and 10 to 20 to entries
  // 43 to 53.
  const std::string child = "|                   06N##### ";
  for (int k = 1; k <= 9; ++k) want[static_cast<size_t>(11 + k)] = "Ch#0" + std::to_string(k) + child;
  for (int k = 10; k <= 20; ++k) want[static_cast<size_t>(33 + k)] = "Ch#" + std::to_string(k) + child;
  // LDS implies the Chr- names too; only entry 27 tells LDS from CHR in this group, and CUSTOM
  // gets the Rel- names throughout.
  bool lds = style == "LDS", chr = lds || style == "CHR";
  const std::string date = "|              11A\\        \\ ";
  want[27] = (lds ? "Baptz-Date" : "Rel-Date-1") + date;
  want[28] = (chr ? "Chr-Date  " : "Rel-Date-2") + date;
  want[29] = chr ? "Chr-Place-Town    |      19A\\                \\ "
                 : "Rel-Place-Town    |      19A\\                \\ ";
  want[30] = (chr ? "Chr-County" : "Rel-County") + date;
  want[31] = chr ? "Chr-St/Country |         15A\\            \\ "
                 : "Rel-St/Country|          15A\\            \\ ";
  // Cuts or pads to exactly w characters, so "SHIP" at width 10 gets six blanks and an empty label
  // becomes all blanks.
  auto fitted = [](std::string t, size_t w) {
    t = t.substr(0, w);
    t.resize(w, ' ');
    return t;
  };
  const std::string label = "|          15A\\            \\ ";
  want[61] = fitted(labels[0], 14) + label;
  // Labels 7 to 12 go to entries 68 to 73, 14 wide like label 0 in entry 61.
  for (int k = 7; k <= 12; ++k)
    want[static_cast<size_t>(61 + k)] = fitted(labels[static_cast<size_t>(k)], 14) + label;
  static const char* kLds[6] = {"SldParDate", "SldParTmpl", "Endow-Date",
                                "Endow-Tmpl", "SldSpoDate", "SldSpoTmpl"};
  // Entries 62 to 67 take the fixed names under LDS and otherwise labels 1 to 6, cut to 10
  // characters because the date pattern follows them.
  for (int k = 1; k <= 6; ++k)
    want[static_cast<size_t>(61 + k)] =
        (lds ? std::string(kLds[k - 1]) : fitted(labels[static_cast<size_t>(k)], 10)) + date;
  // All 98 are compared, so entries that no fixed text replaced are checked against their file
  // lines as well.
  for (int k = 1; k <= 98; ++k)
    expectText(m.cat.entry[static_cast<size_t>(k)], want[static_cast<size_t>(k)], "catalogue entry", k);
  // Loading must leave the file as it was, byte for byte.
  expectText(getFile("KLGSPCFT.KLG"), bytes, "KLGSPCFT.KLG after reading it");
}

const Registration kHarness{"catalog", fuzzCatalog};

}  // namespace
}  // namespace klgfuzz
