#include "internal/bridge/idle_trim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace nuvra::bridge {
namespace {

// A trim comes once no call is running, and once for calls close together.
TEST(IdleTrim, TrimsOnceIdle) {
  std::atomic<int> inCall{0}, trims{0}, busyTrims{0};
  std::promise<void> trimmed;
  IdleTrim idle(std::chrono::milliseconds(0), [&] {
    if (inCall.load() != 0) ++busyTrims;
    if (++trims == 1) trimmed.set_value();
  });
  // A call that ends while another still runs: the trim waits for both.
  ++inCall;
  idle.CallStarted();
  idle.CallStarted();
  idle.CallEnded();
  --inCall;
  idle.CallEnded();
  trimmed.get_future().wait();
  EXPECT_EQ(busyTrims.load(), 0);
}

// A call that held a document gives its memory back as it ends, before the
// next call comes, but never while another call runs.
TEST(IdleTrim, DocumentCallTrimsAsItEnds) {
  int trims = 0;
  IdleTrim idle(std::chrono::hours(1), [&] { ++trims; });
  idle.CallStarted();
  idle.CallStarted();
  idle.CallEnded(true);
  EXPECT_EQ(trims, 0);
  idle.CallEnded(true);
  EXPECT_EQ(trims, 1);
  idle.CallStarted();
  idle.CallEnded(false);
  EXPECT_EQ(trims, 1);
}

}  // namespace
}  // namespace nuvra::bridge
