// Injectable wall clock and RFC 3339 time texts.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// The real clock.
const Clock& SystemClock();

// A clock that moves only when told; thread-safe.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{}) : now_(start.time_since_epoch().count()) {}
  TimePoint Now() const override { return TimePoint(TimePoint::duration(now_.load())); }
  void Set(TimePoint t) { now_ = t.time_since_epoch().count(); }
  void Advance(std::chrono::nanoseconds d) {
    now_ += std::chrono::duration_cast<TimePoint::duration>(d).count();
  }

 private:
  std::atomic<TimePoint::rep> now_;
};

// "2026-03-01T09:30:00Z": UTC, whole seconds.
std::string FormatRFC3339UTC(TimePoint t);
// "2026-03-01T03:30:00-06:00": local time with its offset, whole seconds.
std::string FormatRFC3339Local(TimePoint t);
// Fractional seconds with trailing zeros removed, UTC ("...T09:30:00.5Z").
std::string FormatRFC3339NanoUTC(TimePoint t);
// Reads RFC 3339 date-times with "Z" or a numeric offset and optional fraction.
Result<TimePoint> ParseRFC3339(std::string_view s);

}  // namespace nuvra
