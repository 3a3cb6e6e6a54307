// The clock: the date as MM-DD-YYYY and the seconds of the time of day.
#pragma once
#include <memory>
#include <string>

namespace klg {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string date() = 0;  // 10 characters, month-day-year
  virtual int seconds() = 0;       // 0-59
  virtual void sleepMs(int ms) = 0;
};

// The system clock; a non-empty dateOverride (KLG_DATE) replaces its date.
std::unique_ptr<Clock> makeSystemClock(std::string dateOverride);

}  // namespace klg
