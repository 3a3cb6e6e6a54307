// The ESC/P interpreter. Positions are kept in whole printer units, so that
// every pitch and line spacing adds up exactly: across in 1/720 inch, down in
// 1/2160 inch (both divide every step the printer can make).
#include "printer/escp_render.h"

#include <cstdint>

namespace klg {
namespace {

constexpr long kAcrossPerInch = 720;
constexpr long kDownPerInch = 2160;
// 5760 units: 80 pica cells of 72, or 96 elite cells of 60.
constexpr long kLineWidth = 8 * kAcrossPerInch;
constexpr long kDefaultPageLength = 11 * kDownPerInch;
constexpr long kShortestPage = 1 * kDownPerInch;
constexpr long kLongestPage = 22 * kDownPerInch;
constexpr long kSixthInch = kDownPerInch / 6;
constexpr int kTabColumns = 8;
constexpr size_t kMaxTabStops = 32;

enum class Pitch { Pica, Elite, Fifteen };

// The defaults are the state after a reset, since ESC @ assigns a fresh Modes.
struct Modes {
  Pitch pitch = Pitch::Pica;
  bool condensed = false;
  bool wide = false;        // ESC W, ESC !
  bool wideLine = false;    // SO: until the line ends
  bool emphasized = false;
  bool doubleStrike = false;
  bool italic = false;
  bool underline = false;
  long spacing = kSixthInch;
  long pageLength = kDefaultPageLength;
  std::vector<long> tabStops;  // positions across; empty: every 8 columns
  // Tells stops that were set from the default ones: ESC D with an empty list leaves no stops at
  // all, and HT then moves nothing.
  bool tabsSet = false;
};

// pages and ejected grow together and start with one entry each, so page() has a form to return
// while the stream is read. x and y are the head's place on the last form.
struct Head {
  Modes modes;
  long x = 0, y = 0;
  std::vector<PrintedPage> pages{1};
  std::vector<bool> ejected{false};
  size_t lineStart = 0;  // first run of the line not yet ended (CAN)
  long runEnd = -1;      // position across after the last run, on its line
};

long cellWidth(const Modes& m) {
  long width = 72;
  switch (m.pitch) {
    case Pitch::Pica: width = m.condensed ? 42 : 72; break;
    case Pitch::Elite: width = m.condensed ? 36 : 60; break;
    case Pitch::Fifteen: width = m.condensed ? 28 : 48; break;
  }
  return m.wide || m.wideLine ? 2 * width : width;
}

PrintStyle styleOf(const Modes& m) {
  return {m.emphasized || m.doubleStrike, m.italic, m.underline, m.wide || m.wideLine};
}

PrintedPage& page(Head& h) { return h.pages.back(); }

// Closes the current form with the page length still in force, so a caller that changes the length
// must do so afterwards. 23760 units give 23760 * 72 / 2160 = 792 points.
void endPage(Head& h, bool byEject) {
  page(h).length = static_cast<double>(h.modes.pageLength) * 72.0 / kDownPerInch;
  h.ejected.back() = byEject;
  h.pages.emplace_back();
  h.ejected.push_back(false);
  h.lineStart = 0;
  h.runEnd = -1;
}

// The runs already printed stay. Moving lineStart past them keeps overstruck text in runs of its
// own and out of reach of a later CAN.
void carriageReturn(Head& h) {
  h.x = 0;
  h.lineStart = page(h).runs.size();
  h.runEnd = -1;
}

// A feed ends the line, and with it double width for one line.
void endLine(Head& h) {
  carriageReturn(h);
  h.modes.wideLine = false;
}

// Carries the remainder over to the next form: at 23700 on an 11 inch form, a feed of 360 gives
// 24060, so printing goes on at 300. The loop ends because setPageLength refuses lengths under an
// inch. x is left alone, as ESC J needs.
void feed(Head& h, long distance) {
  h.y += distance;
  while (h.y >= h.modes.pageLength) {
    h.y -= h.modes.pageLength;
    endPage(h, false);
  }
  h.runEnd = -1;
}

void lineFeed(Head& h) {
  feed(h, h.modes.spacing);
  endLine(h);
}

// Marks the form as ejected, so that even a blank one survives the trimming at the end of the
// stream.
void formFeed(Head& h) {
  h.y = 0;
  endPage(h, true);
  endLine(h);
}

void printChar(Head& h, uint8_t code) {
  long width = cellWidth(h.modes);
  if (h.x + width > kLineWidth) lineFeed(h);
  // Measured again because the wrap may have ended double width for the line: with SO in pica, the
  // 41st character no longer fits at 144 units and goes to the next line at 72.
  width = cellWidth(h.modes);
  // Blanks without underline move the head but store nothing. In "A B" the A ends at 72 and the B
  // starts at 144, so the B opens a new run.
  bool blank = code == ' ' || code == 0xFF;
  if (!blank || h.modes.underline) {
    std::vector<TextRun>& runs = page(h).runs;
    PrintStyle style = styleOf(h.modes);
    double pitch = static_cast<double>(width) * 72.0 / kAcrossPerInch;
    // A run is extended when it belongs to this line, ends exactly at the head and has the same
    // style and pitch. Comparing the doubles exactly works because equal widths go through the
    // same arithmetic.
    bool joins = !runs.empty() && runs.size() > h.lineStart && h.runEnd == h.x &&
                 runs.back().style == style && runs.back().pitch == pitch;
    if (!joins) {
      TextRun run;
      run.x = kFormTextLeftPt + static_cast<double>(h.x) * 72.0 / kAcrossPerInch;
      run.y = static_cast<double>(h.y) * 72.0 / kDownPerInch;
      run.pitch = pitch;
      run.style = style;
      runs.push_back(run);
    }
    runs.back().text += static_cast<char>(code);
    h.runEnd = h.x + width;
  }
  h.x += width;
}

void tab(Head& h) {
  long target = -1;
  if (h.modes.tabsSet) {
    for (long stop : h.modes.tabStops) {
      if (stop > h.x) {
        target = stop;
        break;
      }
    }
  } else {
    // From x = 100 in pica the step is 576 and the target 576; from 576 itself it is 1152. A
    // target at or past the line's end leaves the head where it is.
    long step = kTabColumns * cellWidth(h.modes);
    target = (h.x / step + 1) * step;
  }
  if (target >= 0 && target < kLineWidth) h.x = target;
}

void backSpace(Head& h) {
  h.x = h.x > cellWidth(h.modes) ? h.x - cellWidth(h.modes) : 0;
}

// Takes back what was printed since the last carriage return or line end; y and the modes stay.
void cancelLine(Head& h) {
  std::vector<TextRun>& runs = page(h).runs;
  if (runs.size() > h.lineStart) runs.resize(h.lineStart);
  h.x = 0;
  h.runEnd = -1;
}

// As on the printer, setting the page length (or resetting) makes the
// current line the top of a form: what is printed above it stays on the
// form before.
void setTopOfForm(Head& h) {
  // A form without print is used again, so a reset at the start of a job adds no blank page.
  if (!page(h).runs.empty()) endPage(h, false);
  h.y = 0;
  h.runEnd = -1;
}

void setPageLength(Head& h, long length) {
  if (length < kShortestPage || length > kLongestPage) return;
  // Must come before the new length is stored, because endPage stamps the old form with the length
  // in modes.
  setTopOfForm(h);
  h.modes.pageLength = length;
}

// Sets or clears each of these modes at once, whatever they were; 33 (32 + 1) means elite and
// double width with the rest off. The bit of value 2 is ignored, and wideLine is not touched.
void masterSelect(Modes& m, uint8_t n) {
  m.pitch = n & 1 ? Pitch::Elite : Pitch::Pica;
  m.condensed = n & 4;
  m.emphasized = n & 8;
  m.doubleStrike = n & 16;
  m.wide = n & 32;
  m.italic = n & 64;
  m.underline = n & 128;
}

// The bytes of the stream still to interpret.
struct Reader {
  std::string_view bytes;
  size_t at = 0;
  // at never passes the end, so the subtraction cannot wrap. next and peek do no check of their
  // own: call has first.
  bool has(size_t n) const { return bytes.size() - at >= n; }
  uint8_t next() { return static_cast<uint8_t>(bytes[at++]); }
  uint8_t peek(size_t ahead) const { return static_cast<uint8_t>(bytes[at + ahead]); }
  // Skips n bytes; false (and the stream ended) when fewer are left.
  bool skip(size_t n) {
    if (!has(n)) {
      at = bytes.size();
      return false;
    }
    at += n;
    return true;
  }
};

long word(uint8_t low, uint8_t high) { return low + 256L * high; }

// ESC D / ESC B: values up to a NUL; the horizontal ones set tab stops.
void readStops(Reader& in, Head* tabsOf) {
  std::vector<long> stops;
  long last = 0;
  while (in.has(1)) {
    uint8_t column = in.next();
    if (column == 0) break;
    // tab() takes the first stop beyond the head, so the list must rise: 10, 20, 15 keeps 10 and
    // 20. Dropped values are still read up to the NUL, or they would print as text.
    if (column > last && stops.size() < kMaxTabStops) {
      stops.push_back(column);
      last = column;
    }
  }
  if (tabsOf == nullptr) return;
  Modes& m = tabsOf->modes;
  m.tabsSet = true;
  m.tabStops.clear();
  // Stops are fixed in units at the width now in force: column 10 in pica is 720, and a later
  // change of pitch does not move it.
  for (long column : stops) m.tabStops.push_back(column * cellWidth(m));
}

// One ESC sequence, the ESC already read.
void escape(Reader& in, Head& h) {
  if (!in.has(1)) return;
  Modes& m = h.modes;
  uint8_t command = in.next();
  switch (command) {
    case '@':
      setTopOfForm(h);
      m = Modes{};
      return;
    case 'E': m.emphasized = true; return;
    case 'F': m.emphasized = false; return;
    case 'G': m.doubleStrike = true; return;
    case 'H': m.doubleStrike = false; return;
    case '4': m.italic = true; return;
    case '5': m.italic = false; return;
    case 'M': m.pitch = Pitch::Elite; return;
    case 'P': m.pitch = Pitch::Pica; return;
    case 'g': m.pitch = Pitch::Fifteen; return;
    case 0x0F: m.condensed = true; return;
    case 0x0E: m.wideLine = true; return;
    case '0': m.spacing = kDownPerInch / 8; return;
    case '1': m.spacing = kDownPerInch * 7 / 72; return;
    case '2': m.spacing = kSixthInch; return;
    case 'O': case 'T': return;
    case 'D': readStops(in, &h); return;
    case 'B': readStops(in, nullptr); return;
    default: break;
  }
  if (command == 'C') {
    if (!in.has(1)) return;
    uint8_t lines = in.next();
    // ESC C n counts lines at the present spacing, 66 * 360 = 23760 units; ESC C NUL n counts
    // inches, and 11 gives the same.
    if (lines != 0) {
      setPageLength(h, lines * m.spacing);
    } else if (in.has(1)) {
      setPageLength(h, in.next() * kDownPerInch);
    }
    return;
  }
  if (command == '$' || command == '\\') {
    if (!in.has(2)) {
      in.skip(2);
      return;
    }
    long value = word(in.peek(0), in.peek(1));
    in.skip(2);
    // The relative move is signed: the bytes F6 FF make 65526, which becomes -10. A target off the
    // line is ignored, not clamped.
    if (command == '\\') value = static_cast<int16_t>(static_cast<uint16_t>(value));
    long target = (command == '$' ? 0 : h.x) + value * (kAcrossPerInch / 60);
    if (target >= 0 && target < kLineWidth) {
      h.x = target;
      h.runEnd = -1;
    }
    return;
  }
  if (command == 'K' || command == 'L' || command == 'Y' || command == 'Z') {
    // Graphics are not drawn, but their data must be skipped by its count, or it would be taken
    // for text and controls.
    if (in.has(2)) in.skip(2 + static_cast<size_t>(word(in.peek(0), in.peek(1))));
    else in.skip(2);
    return;
  }
  if (command == '*') {
    if (!in.has(3)) {
      in.skip(3);
      return;
    }
    // Modes below 32 send one byte a column, the others three: mode 33 with 100 columns skips 3 +
    // 300 bytes.
    size_t perColumn = in.peek(0) < 32 ? 1 : 3;
    in.skip(3 + perColumn * static_cast<size_t>(word(in.peek(1), in.peek(2))));
    return;
  }
  if (command == '(') {
    if (in.has(3)) in.skip(3 + static_cast<size_t>(word(in.peek(1), in.peek(2))));
    else in.skip(3);
    return;
  }
  // The commands with one parameter; anything else is the command byte alone.
  static constexpr std::string_view kOneParameter = "3A+JjNW-!xkpSUtRlQ wqr";
  if (kOneParameter.find(static_cast<char>(command)) == std::string_view::npos) return;
  if (!in.has(1)) return;
  uint8_t n = in.next();
  // Commands listed above without a case here have had their parameter read, so it does not print.
  switch (command) {
    case '3': m.spacing = n * (kDownPerInch / 216); break;
    case 'A': m.spacing = n * (kDownPerInch / 72); break;
    case '+': m.spacing = n * (kDownPerInch / 360); break;
    case 'J': feed(h, n * (kDownPerInch / 216)); break;
    // A reverse feed stops at the top of the form; it does not go back to the one before.
    case 'j': h.y = h.y > n * (kDownPerInch / 216) ? h.y - n * (kDownPerInch / 216) : 0; h.runEnd = -1; break;
    // Testing the low bit accepts both the number 1 and the digit '1' (0x31); 0 and '0' turn the
    // mode off.
    case 'W': m.wide = n & 1; break;
    case '-': m.underline = (n & 3) != 0; break;
    case '!': masterSelect(m, n); break;
    default: break;
  }
}

void control(Reader& in, Head& h, uint8_t code) {
  switch (code) {
    case 0x08: backSpace(h); break;
    case 0x09: tab(h); break;
    case 0x0A: case 0x0B: lineFeed(h); break;
    case 0x0C: formFeed(h); break;
    case 0x0D: carriageReturn(h); break;
    case 0x0E: h.modes.wideLine = true; break;
    case 0x0F: h.modes.condensed = true; break;
    case 0x12: h.modes.condensed = false; break;
    case 0x14: h.modes.wideLine = false; break;
    case 0x18: cancelLine(h); break;
    case 0x1B: escape(in, h); break;
    default: break;  // BEL, DC1, DC3, DEL and the rest print nothing
  }
}

}  // namespace

std::vector<PrintedPage> renderPrinterStream(std::string_view stream) {
  Head h;
  Reader in{stream};
  while (in.has(1)) {
    uint8_t code = in.next();
    if (code < 0x20 || code == 0x7F) control(in, h, code);
    else printChar(h, code);
  }
  // The last form has not been through endPage, so its length is set here.
  h.pages.back().length = static_cast<double>(h.modes.pageLength) * 72.0 / kDownPerInch;
  // Drops the blank form left after a closing form feed, while ejected blanks stay. An empty
  // stream gives no pages. ejected is not shortened, hence the index from pages.size().
  while (!h.pages.empty() && h.pages.back().runs.empty() && !h.ejected[h.pages.size() - 1]) {
    h.pages.pop_back();
  }
  return std::move(h.pages);
}

}  // namespace klg
