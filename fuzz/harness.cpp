// The libFuzzer entry of one harness; KLG_FUZZ_ENTRY names its body.
#include <cstddef>
#include <cstdint>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  klgfuzz::KLG_FUZZ_ENTRY(data, size);
  return 0;
}
