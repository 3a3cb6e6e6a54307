// The field-driver file: counting, loading, titles, the starting format.
#include "shared.h"

#include <algorithm>
#include <string>

#include "drivers/formats.h"

namespace klgfuzz {
namespace {

// Puts arbitrary bytes in place as FDRIVERS.KLG, runs the module's field-driver operations on them
// and compares each result with one worked out straight from the same bytes. The first input byte
// picks the configured default format, 1 to 20, and the rest become the file. Within one guarded
// session the formats are counted first, then loaded one by one, then a starting format is chosen
// and the selection is left with Esc, so each step works on the state the one before left in the
// module.
void fuzzDrivers(const uint8_t* data, size_t size) {
  Input in{data, size};
  int defaultFormat = 1 + in.byte() % 20;
  std::string bytes = in.rest();
  resetWork();
  putFile("FDRIVERS.KLG", bytes);

  // Formats end at the first record whose first byte is NUL. The loop stops only because recordOf
  // must also give such a record past the end of the bytes.
  long count = 0;
  while (recordOf(bytes, klg::kDriverRecordLength, count + 1)[0] != '\0') ++count;

  DescriptorGuard fds;
  Session s(script("<Esc><Enter><Enter>"));
  klg::Module& m = s.m();
  m.cfg.fileNames[klg::kFileDrivers] = "FDRIVERS.KLG";
  m.cfg.pedName = kRecordNames[0];
  m.cfg.grpName = kRecordNames[1];
  m.cfg.adrName = kRecordNames[2];

  End end = guarded([&] {
    klg::countFormats(m);
    expectNumber(m.fmt.count, count, "format count");
    for (int n = 1; n <= std::min(count, 30L); ++n) {
      std::string rec = recordOf(bytes, klg::kDriverRecordLength, n);
      m.fmt.current = n;
      klg::loadCurrentFormat(m);
      expectText(m.fmt.title, rec.substr(0, 10), "title of format", n);
      // Each code is one character right behind the ten-character title: code 1 at offset 10, code
      // 90 at offset 99.
      for (int k = 1; k <= 90; ++k)
        expectText(m.fmt.codes[static_cast<size_t>(k)], rec.substr(static_cast<size_t>(9 + k), 1),
                   "driver code at", k);
      expectText(klg::readFormatTitle(m, n), rec.substr(0, 10), "readFormatTitle of", n);
    }

    m.cfg.defaultFormat = static_cast<int16_t>(defaultFormat);
    m.cfg.programInfoDirty = false;
    klg::chooseStartingFormat(m);
    // A default beyond the count falls back to 7, and the starting format is then held to the
    // count. With 5 formats and a default of 12, the default becomes 7 and the start is 5; with 8
    // formats both are 7.
    long wantDefault = count < defaultFormat ? 7 : defaultFormat;
    long wantCurrent = wantDefault <= count ? wantDefault : count;
    expectNumber(m.cfg.defaultFormat, wantDefault, "default format");
    check(m.cfg.programInfoDirty == (count < defaultFormat), "program-information rewrite flag");
    if (wantCurrent >= 1) {
      expectNumber(m.fmt.current, wantCurrent, "starting format");
      expectText(m.fmt.title, recordOf(bytes, klg::kDriverRecordLength, wantCurrent).substr(0, 10),
                 "starting format title");
    } else {
      // A file without a format starts on a blank first format.
      expectNumber(m.fmt.current, 1, "starting format of an empty file");
    }

    int current = m.fmt.current;
    klg::selectFormat(m);  // Esc: nothing chosen
    expectNumber(m.fmt.current, current, "current format after Esc at the selection");
  });
  check(end == End::Returned, "the field-driver file operations did not return");
  expectText(getFile("FDRIVERS.KLG"), bytes, "FDRIVERS.KLG after reading it");
  expectUnchanged({"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR"});
}

const Registration kHarness{"drivers", fuzzDrivers};

}  // namespace
}  // namespace klgfuzz
