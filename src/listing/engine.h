// The listing engine: prints a run of records through the current format
// with page headings, column headings, separators and page breaks.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace klg {

struct Module;

enum class SelectionMode { Range = 1, All = 2, Vector = 3, Array = 4 };

struct ListingRun {
  SelectionMode mode = SelectionMode::All;
  long first = 1, last = 0;  // record numbers, or positions in the array
  char inactive = 'Y';       // 'Y' all, 'N' active only, 'D' inactive only
  bool nameFormat = false;   // the page heading names the format
};

// How one item of the print order is shown.
struct ItemLook {
  int width = 0;
  std::string mask;
  bool numeric = false;
  std::string heading;
};

// A print mask taken apart: the text before its one field, the field
// ('#', '!' or '\\'; 0 for a mask without one) and its length, and the
// text after it up to the next field.
struct MaskPlan {
  std::string before, after;
  char kind = 0;
  size_t length = 0;
};
MaskPlan planMask(const std::string& mask);
// The most characters a value formatted through the mask can take.
size_t maskedSize(const MaskPlan& plan);
// Writes the value formatted through the mask to `out`, which has room for
// maskedSize(plan) characters; returns the number written.
size_t writeMasked(char* out, const MaskPlan& plan, std::string_view text, bool numeric);
// The same for a number of a numeric item (which the mask otherwise reads
// from its text).
size_t writeMaskedNumber(char* out, const MaskPlan& plan, long value);
// Adds the value formatted through the mask to `out`.
void appendMasked(std::string& out, const MaskPlan& plan, std::string_view text, bool numeric);

// Formats one value through a print mask: "\  \" text fields, "!" the first
// character, "#" runs right-aligned numbers ("%" before one too wide), and
// every other character as it stands.
std::string applyMask(const std::string& mask, const std::string& text, bool numeric);
// The slots of the current format in print order: group "A" first, then
// "B" and so on, each in slot order.
std::vector<int> printOrder(const Module& m);
// Width, mask, type and heading of slot `slot` placed at column `column`.
ItemLook describeItem(const Module& m, int slot, int column, bool heading);
// The format-information text of the page heading.
std::string formatInformation(const Module& m, const ListingRun& run, const std::string& title);

void runListing(Module& m, const ListingRun& run);

}  // namespace klg
