// A printer-code file: loading it and the start-of-output codes.
#include "shared.h"

#include <string>
#include <vector>

#include "output/output.h"
#include "printer/devices.h"

namespace klgfuzz {
namespace {

// Loads arbitrary bytes as one of the two printer-code files, then starts an output and compares
// the bytes sent with the codes from that file. The first input byte sets the choices: bit 0 the
// file, bits 1 to 5 the output switches, bit 6 a listing start. A file with fewer than eleven
// lines must leave to the Modules Menu, which ends the run before any output.
void fuzzPrinterCodes(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  bool second = (sel & 1) != 0;
  std::string bytes = in.rest();
  const char* name = second ? "PTRCODE2.KLG" : "PTRCODE1.KLG";
  resetWork();
  DescriptorGuard fds;
  Session s(script("<Enter><Enter><Enter>"));
  klg::Module& m = s.m();
  startOnSample(m);
  putFile(name, bytes);

  m.out.codeFileIndex = second ? klg::kFilePtrCode2 : klg::kFilePtrCode1;
  End end = guarded([&] { klg::loadPrinterCodes(m); });
  std::vector<std::string> lines = referenceLines(bytes);
  // Eleven lines are the least a file needs; further lines are ignored.
  if (lines.size() < 11) {
    check(end == End::LeaveToModulesMenu, "a short printer-code file did not leave to the Modules Menu");
    return;
  }
  check(end == End::Returned, "loading the printer codes did not return");
  for (int k = 1; k <= 11; ++k)
    expectText(m.out.codes[static_cast<size_t>(k)], lines[static_cast<size_t>(k - 1)], "printer code line", k);
  // The mode names come from the program information, entries 73 and 74 for the first file, 75 and
  // 76 for the second.
  expectText(m.out.mode2Name, m.cfg.pi[second ? 75 : 73], "mode-2 name");
  expectText(m.out.mode3Name, m.cfg.pi[second ? 76 : 74], "mode-3 name");

  // The start of an output sends the codes of the switches in their fixed
  // order, the page eject its own code, each without a line end.
  klg::OutputSettings& sw = m.out.sw;
  sw.compressed = (sel & 2) != 0;
  sw.mode2 = (sel & 4) != 0;
  sw.mode3 = (sel & 8) != 0;
  sw.lines88 = (sel & 16) != 0;
  sw.eject85 = (sel & 32) != 0;
  bool listing = (sel & 64) != 0;
  m.out.listingStartFlag = listing ? "A" : "";
  // The channel has to be open before startOutput sends to it, and closeOutput runs before the
  // file is read back for comparison.
  expectNumber(klg::channelOpen(m.out.channel, m.settings(), m.console(), "OUT.TXT", klg::FileWrite::Create), 0,
               "opening the output file");
  end = guarded([&] {
    klg::startOutput(m);
    klg::pageEject(m);
    klg::closeOutput(m);
  });
  check(end == End::Returned, "the start-of-output codes did not return");
  auto code = [&](int k) { return lines[static_cast<size_t>(k - 1)]; };
  // Each switch sends one of two codes, so off is sent as well as on. With all switches off the
  // lines sent are 3, 9, 7, 5 and then 1 for the eject.
  std::string want = (sw.compressed ? code(2) : code(3)) + (sw.mode2 ? code(8) : code(9)) +
                     (sw.mode3 ? code(6) : code(7)) + (sw.lines88 ? code(4) : code(5)) + code(1);
  expectText(getFile("OUT.TXT"), want, "codes sent");
  expectNumber(m.out.lineWidth, sw.compressed ? 128 : 78, "line width");
  // A listing start lowers the eject line by ten: 85 to 75, or 63 to 53.
  expectNumber(m.out.pageEjectLine, sw.eject85 ? (listing ? 75 : 85) : (listing ? 53 : 63),
               "page-eject line");
  expectText(getFile(name), bytes, "the printer-code file after reading it");
}

const Registration kHarness{"printercodes", fuzzPrinterCodes};

}  // namespace
}  // namespace klgfuzz
