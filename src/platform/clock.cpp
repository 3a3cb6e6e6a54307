/*
 * Reads the host's local time anew on each call for both the date and the seconds; a non-empty
 * override is returned unchecked as the date and leaves the seconds alone.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace klg {
namespace {

class SystemClock final : public Clock {
 public:
  explicit SystemClock(std::string dateOverride) : override_(std::move(dateOverride)) {}
  std::string date() override {
    if (!override_.empty()) return override_;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m-%d-%Y", &tm);
    return buf;
  }
  int seconds() override {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // A leap second can give tm_sec 60, which becomes 0 to keep within 0-59.
    return tm.tm_sec % 60;
  }
  void sleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::string override_;
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock(std::string dateOverride) {
  return std::make_unique<SystemClock>(std::move(dateOverride));
}

}  // namespace klg
