// The short copies and fills that listed items are made of: every length
// around the word sizes they switch at, with the bytes on both sides left
// as they were.
#include <gtest/gtest.h>

#include <string>

#include "console/text.h"

namespace {

constexpr size_t kGuard = 8;

TEST(ShortRuns, CopyTakesExactlyTheBytesAtEveryLength) {
  // No two source bytes alike, so that a byte from the wrong place shows.
  std::string from(64, ' ');
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>(33 + i);
  for (size_t n = 0; n <= 40; ++n) {
    std::string to(n + 2 * kGuard, '~');
    klg::copyShort(to.data() + kGuard, from.data(), n);
    EXPECT_EQ(to, std::string(kGuard, '~') + from.substr(0, n) + std::string(kGuard, '~'))
        << "length " << n;
  }
}

TEST(ShortRuns, FillWritesExactlyTheBytesAtEveryLength) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string to(n + 2 * kGuard, '~');
    klg::fillShort(to.data() + kGuard, ' ', n);
    EXPECT_EQ(to, std::string(kGuard, '~') + std::string(n, ' ') + std::string(kGuard, '~'))
        << "length " << n;
  }
}

}  // namespace
