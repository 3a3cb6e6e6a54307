// The libFuzzer entry of a fuzz program: it is linked with exactly one
// harness file and runs the harness that file registers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "shared.h"

namespace {

const klgfuzz::Target& theHarness() {
  const auto& all = klgfuzz::targets();
  if (all.size() != 1) {
    std::fprintf(stderr, "fuzz: this program holds %zu harnesses, not one\n", all.size());
    std::abort();
  }
  return all.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const klgfuzz::Target& harness = theHarness();
  harness.run(data, size);
  return 0;
}
