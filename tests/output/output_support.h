// A small listing format and the printer bytes it gives, shared by the
// tests of where products go and of their print jobs.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "listing/listing_support.h"

namespace outputtest {

using namespace listingtest;
using klgtest::Frame;
using klgtest::Install;
using klgtest::readFile;
using klgtest::row80;
using klgtest::RunOptions;
using klgtest::runModule;

inline const std::string kStart = kCompressedOn + kMode2Off + kMode3Off + k88Lines;
// What the printer gets when the user leaves the module after a product.
inline const std::string kReset = kCompressedOff + kMode2Off + kMode3Off + k66Lines;

// Format 8 prints the record number and the first name.
inline void smallFormat(const klgtest::Install& inst) {
  inst.setLine("PROGINFO.KLG", 20, "1");
  inst.setLine("PROGINFO.KLG", 89, "N");
  inst.setLine("PROGINFO.KLG", 58, "8");
  klgtest::writeFile(inst.file("FDRIVERS.KLG"),
                     driverFile({format("SMALL", {{1, 'A'}, {3, 'B'}})}));
}

// A listing of format 8 as the printer gets it: one page.
inline std::string smallListing(std::initializer_list<std::pair<int, std::string>> records) {
  std::string out = kStart + pageHeading(1, " ") + line({"Ped#  ", "First-Name   "}) + kDash;
  for (const auto& [n, first] : records) out += line({num(n), cell(first, 13)}) + kDash;
  return out + kEject;
}

// What a capture file receives from the keys, on an installation of
// `persons` with format 8.
inline std::string capturedBytes(const std::string& keys, int persons = 0) {
  klgtest::Install inst(persons);
  smallFormat(inst);
  klgtest::RunOptions options;
  options.lpt1 = inst.file("capture.prn");
  klgtest::runModule(inst.dir.path, keys, options);
  return klgtest::readFile(options.lpt1);
}

}  // namespace outputtest
