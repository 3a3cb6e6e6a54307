// The array-load offer building from a .SUR file.
#include "shared.h"

#include <string>
#include <vector>

#include "selection/search_array.h"

namespace klgfuzz {
namespace {

void fuzzSurLoad(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  resetWork();
  DescriptorGuard fds;
  Session s(script("L<Enter><Enter><Esc><Esc>"));
  klg::Module& m = s.m();
  startOnSample(m);
  putFile("SAMPLE.SUR", bytes);

  // Records of 82 bytes; the PED number in characters 51-55; a first
  // character of code 0 or 26 ends the file; neighbouring lines with the
  // same number give one entry; a number beyond 16 bits ends the build.
  std::vector<int16_t> want(1, 0);
  long dups = 0;
  while (want.size() <= static_cast<size_t>(klg::kMaxEntries)) {
    long n = dups + static_cast<long>(want.size());
    std::string rec = recordOf(bytes, klg::kSurRecordLength, n);
    if (rec[0] == '\0' || rec[0] == '\x1a') break;
    long long value = referenceNumber(rec.substr(50, 5)).rounded;
    if (value < -32768 || value > 32767) break;
    if (static_cast<int16_t>(value) == want.back()) {
      ++dups;
      continue;
    }
    want.push_back(static_cast<int16_t>(value));
  }
  long count = static_cast<long>(want.size()) - 1;

  End end = guarded([&] { klg::offerLoad(m); });
  check(end == End::Returned, "the .SUR load did not return");
  expectNumber(m.arr.count, count, "entries built from the .SUR file");
  expectNumber(m.arr.dupCount, dups, "duplicate lines");
  for (long i = 1; i <= count; ++i)
    expectNumber(m.arr.entry[static_cast<size_t>(i)].ped, want[static_cast<size_t>(i)], "PED number of entry", i);
  if (count > 0) {
    check(m.arr.kind == klg::ArrayKind::Ped && m.arr.pedOnly, "array kind after a load");
    expectNumber(m.arr.pedCount, count, "PED count after a load");
  } else {
    check(m.arr.kind == klg::ArrayKind::None, "array kind after an empty load");
  }
  expectText(getFile("SAMPLE.SUR"), bytes, "the .SUR file after loading it");
  expectUnchanged({"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "SAMPLE.DBI"});
}

const Registration kHarness{"surload", fuzzSurLoad};

}  // namespace
}  // namespace klgfuzz
