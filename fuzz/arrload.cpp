// The array-load offer loading an .ARR file, and saving it again.
#include "shared.h"

#include <string>
#include <vector>

#include "selection/search_array.h"

namespace klgfuzz {
namespace {

void fuzzArrLoad(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  resetWork();
  DescriptorGuard fds;
  Session s(script("LY<Enter><Enter><Esc>"));
  klg::Module& m = s.m();
  startOnSample(m);
  putFile("SAMPLE.ARR", bytes);

  // Two-byte little-endian numbers; the first below 1, the end of the file
  // or the 2000th number ends the load.
  std::vector<int16_t> want(1, 0);
  while (want.size() <= static_cast<size_t>(klg::kMaxEntries)) {
    int16_t v = le16(recordOf(bytes, klg::kArrRecordLength, static_cast<long>(want.size())), 1);
    if (v < 1) break;
    want.push_back(v);
  }
  long count = static_cast<long>(want.size()) - 1;

  End end = guarded([&] { klg::offerLoad(m); });
  check(end == End::Returned, "the .ARR load did not return");
  expectNumber(m.arr.count, count, "entries loaded from the .ARR file");
  for (long i = 1; i <= count; ++i)
    expectNumber(m.arr.entry[static_cast<size_t>(i)].ped, want[static_cast<size_t>(i)], "PED number of entry", i);
  expectText(getFile("SAMPLE.ARR"), bytes, "the .ARR file after loading it");
  if (count == 0) {
    check(m.arr.kind == klg::ArrayKind::None, "array kind after an empty load");
    return;
  }
  check(m.arr.kind == klg::ArrayKind::Ped && m.arr.pedOnly, "array kind after a load");
  expectNumber(m.arr.pedCount, count, "PED count after a load");

  // Saved again, only the numbers of persons of the database remain.
  end = guarded([&] { klg::offerSave(m); });
  check(end == End::Returned, "the .ARR save did not return");
  std::string saved;
  for (long i = 1; i <= count; ++i) {
    int16_t v = want[static_cast<size_t>(i)];
    if (v < 1 || v > m.cfg.pedCount) continue;
    auto u = static_cast<uint16_t>(v);
    saved += static_cast<char>(u & 0xFF);
    saved += static_cast<char>(u >> 8);
  }
  expectText(getFile("SAMPLE.ARR"), saved, "the saved .ARR file");
  check(m.arr.kind == klg::ArrayKind::None, "array kind after saving");
  expectUnchanged({"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "SAMPLE.DBI"});
}

const Registration kHarness{"arrload", fuzzArrLoad};

}  // namespace
}  // namespace klgfuzz
