// The early start of a product file's writeback: when it asks the system,
// and what it makes of the answer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"
#include "platform/files/writeback.h"
#include "support/e2e.h"

namespace {

constexpr long long kStep = klg::kWritebackStep;

// A descriptor that is not open makes every asking fail, so the answer
// shows whether the system was asked at all.
TEST(EarlyWriteback, AsksOnlyWhenAWholeMiBIsPassed) {
  struct Case {
    long long before, after;
    bool asks;
  } cases[] = {
      {0, kStep - 1, false},
      {0, kStep, true},
      {kStep - 1, kStep, true},
      {kStep, kStep, false},
      {kStep, 2 * kStep - 1, false},
      {kStep + 7, 3 * kStep + 1, true},
      {5 * kStep + 3, 5 * kStep + 10, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(klg::startWritebackPast(-1, c.before, c.after), c.asks ? klg::kErrDeviceIo : 0)
        << c.before << " to " << c.after;
}

TEST(EarlyWriteback, AFileKeepsItsBytesAndAPipeIsLeftToTheFlush) {
  klgtest::TempDir dir;
  const std::string path = dir.file("PRODUCT.TXT");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::string bytes(static_cast<size_t>(2 * kStep + 5), 'a');
  for (size_t i = 0; i < bytes.size(); i += 4099) bytes[i] = static_cast<char>('b' + i % 23);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(klg::startWritebackPast(fd, 0, static_cast<long long>(bytes.size())), 0);
  ASSERT_EQ(::fsync(fd), 0);
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(klgtest::readFile(path), bytes);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(klg::startWritebackPast(ends[1], 0, kStep), 0);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
