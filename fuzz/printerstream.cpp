// The printer stream interpreter behind the PDF printer.
#include "shared.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

#include "printer/escp_render.h"

namespace klgfuzz {
namespace {

// The printer stream interpreter. Whatever the stream, every character stands
// inside the 8 inches of print and on its form, in one of the printer's
// pitches, and only printable bytes of the stream are printed; a stream of
// text without ESC or CAN prints every one of its non-blank characters.
void fuzzPrinterStream(const uint8_t* data, size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  std::vector<klg::PrintedPage> pages = klg::renderPrinterStream(stream);
  const double left = 18, right = 18 + 8 * 72, slack = 1e-6;
  static const double kPitches[] = {2.8, 3.6, 4.2, 4.8, 6, 7.2, 5.6, 7.2, 8.4, 9.6, 12, 14.4};
  size_t printable = 0, nonBlankIn = 0, nonBlankOut = 0, cells = 0;
  bool textOnly = true;
  for (unsigned char c : stream) {
    if (c == 0x1B || c == 0x18) textOnly = false;
    if (c >= 0x20 && c != 0x7F) ++printable;
    if (c > 0x20 && c != 0x7F && c != 0xFF) ++nonBlankIn;
  }
  for (const klg::PrintedPage& page : pages) {
    check(page.length >= 72 - slack && page.length <= 22 * 72 + slack, "a form shorter than 1 or longer than 22 inches");
    for (const klg::TextRun& run : page.runs) {
      check(!run.text.empty(), "an empty run");
      check(std::any_of(std::begin(kPitches), std::end(kPitches),
                        [&](double p) { return std::abs(p - run.pitch) < slack; }),
            "a pitch the printer does not have");
      check(run.x >= left - slack, "a character left of the margin");
      check(run.x + run.pitch * static_cast<double>(run.text.size()) <= right + slack,
            "a character past the 8 inches of print");
      check(run.y >= -slack && run.y < page.length, "a line off its form");
      for (unsigned char c : run.text) {
        check(c >= 0x20 && c != 0x7F, "a control byte printed");
        if (c != 0x20 && c != 0xFF) ++nonBlankOut;
      }
      cells += run.text.size();
    }
  }
  check(cells <= printable, "more characters printed than the stream holds");
  if (textOnly) expectNumber(static_cast<long>(nonBlankOut), static_cast<long>(nonBlankIn), "characters of plain text printed");
  if (!pages.empty()) check(!pages.back().runs.empty() || stream.find('\f') != std::string_view::npos, "a blank last form without an eject");
}

const Registration kHarness{"printerstream", fuzzPrinterStream};

}  // namespace
}  // namespace klgfuzz
