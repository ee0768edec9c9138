// The memory that calls in flight hold of the files they read, as one
// budget they share: a call takes its share of a file before reading it and
// gives everything back when it ends, so a burst of large opens runs one
// after another instead of all at once. A call that finds the budget spent
// waits its turn, first come first served; a call that already holds a
// share and needs more than is left is refused as busy rather than left
// waiting on calls that may be waiting on it. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::callmem {

// The text of a share refused while others wait (the bridge's busy text).
inline constexpr std::string_view kBusyMessage = "busy: too many calls in flight";

class Share;
Status Charge(uint64_t bytes);

class Budget {
 public:
  explicit Budget(uint64_t bytes) : total_(bytes) {}
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  uint64_t Total() const { return total_; }
  // The most held at once so far.
  uint64_t Peak();
  // Blocks until `count` calls wait for their share (for tests).
  void AwaitWaiting(size_t count);

 private:
  friend class Share;
  friend Status Charge(uint64_t bytes);
  Status Take(uint64_t bytes, bool mayWait);
  void Give(uint64_t bytes);

  const uint64_t total_;
  std::mutex mu_;
  std::condition_variable changed_;
  uint64_t held_ = 0;
  uint64_t peak_ = 0;
  uint64_t nextTicket_ = 0;  // the next waiter's place in line
  uint64_t serving_ = 0;     // the place in line that may take next
  size_t waiting_ = 0;
};

// One call's share, taken on the thread that runs the call for the time it
// lives; it gives back all it took.
class Share {
 public:
  explicit Share(Budget& budget);
  ~Share();
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

 private:
  friend Status Charge(uint64_t bytes);
  Budget& budget_;
  uint64_t held_ = 0;
  Share* outer_;
};

// Takes `bytes` more for the call running on this thread: "file too large"
// past the whole budget, kBusyMessage when refused. With no call on this
// thread, nothing is counted.
Status Charge(uint64_t bytes);

// The budget the bridge's calls share: room for the largest file a call
// reads whole, not for two.
Budget& Calls();

}  // namespace nuvra::callmem
