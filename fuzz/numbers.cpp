// readNumber, readInteger and readInt16 on a text.
#include "shared.h"

#include <limits>
#include <string>

#include "console/text.h"

namespace klgfuzz {
namespace {

// Reads the whole input as a number text through readNumber, readInteger and readInt16 and
// compares the results with referenceNumber. The expected value is rounded and then clamped to
// each integer range, so 40000 stays 40000 as an integer and becomes 32767 in 16 bits. The integer
// read is then formatted by the module's own text functions, and those texts must read back as the
// same number.
long long clampTo(long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; }

void fuzzNumbers(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ReadValue v = referenceNumber(text);
  double number = klg::readNumber(text);
  // NaN is the one value that does not equal itself.
  check(number == number, "readNumber gave NaN");
  long integer = klg::readInteger(text);
  int16_t small = klg::readInt16(text);
  long long want32 = clampTo(v.rounded, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max());
  long long want16 = clampTo(v.rounded, -32768, 32767);
  // This close to a half the two sides may round to different neighbours, so a difference of 1 is
  // accepted.
  if (v.nearHalf) {
    check(integer - want32 <= 1 && want32 - integer <= 1, "readInteger near a half");
    check(small - want16 <= 1 && want16 - small <= 1, "readInt16 near a half");
  } else {
    expectNumber(integer, static_cast<long>(want32), ("readInteger of " + shown(text)).c_str());
    expectNumber(small, static_cast<long>(want16), ("readInt16 of " + shown(text)).c_str());
  }
  check(klg::fitsInt16(small), "readInt16 outside 16 bits");
  check(klg::fitsInt16(integer) == (integer >= -32768 && integer <= 32767), "fitsInt16");
  // The module's own number texts read back as the same number.
  expectText(klg::numberText(integer), asNumberText(integer), "numberText");
  expectText(klg::numberField(integer), asNumberText(integer) + " ", "numberField");
  expectNumber(klg::readInteger(klg::numberText(integer)), integer, "numberText read back");
  // Widths run from 0 to 11, and 11 just holds -2147483648.
  int width = static_cast<int>(size % 12);
  std::string aligned = klg::rightAligned(integer, width);
  check(static_cast<int>(aligned.size()) >= width, "rightAligned narrower than its width");
  // Text may exceed the width only when the number itself does, and then without padding: 12345 in
  // width 3 stays five characters.
  check(aligned.size() <= static_cast<size_t>(width) || aligned[0] != ' ',
        "rightAligned padded a number wider than its width");
  expectNumber(klg::readInteger(aligned), integer, "rightAligned read back");
}

const Registration kHarness{"numbers", fuzzNumbers};

}  // namespace
}  // namespace klgfuzz
