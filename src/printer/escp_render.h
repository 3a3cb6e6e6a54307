// The printer stream as an Epson ESC/P printer puts it on continuous forms:
// pages of positioned text runs, ready for a page-description back end.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace klg {

// A form is 8.5 inches wide; its 8 inches of print start a quarter inch in.
inline constexpr double kFormWidthPt = 612;
inline constexpr double kFormTextLeftPt = 18;
inline constexpr double kDefaultFormLengthPt = 792;

struct PrintStyle {
  bool bold = false;  // emphasized or double strike
  bool italic = false;
  bool underline = false;
  bool doubleWidth = false;
  bool operator==(const PrintStyle&) const = default;
};

// Characters printed side by side in one style on one line.
struct TextRun {
  double x = 0;      // points from the form's left edge to the first cell
  double y = 0;      // points from the top of the form to the top of the line
  double pitch = 0;  // points from one character cell to the next
  PrintStyle style;
  std::string text;  // CP437 codes, one a cell
};

struct PrintedPage {
  double length = kDefaultFormLengthPt;  // the form length in points
  std::vector<TextRun> runs;
};

// Every page the stream prints or ejects. Unknown and cut-off sequences
// print nothing; blank forms fed after the last print or eject are not kept.
std::vector<PrintedPage> renderPrinterStream(std::string_view stream);

}  // namespace klg
