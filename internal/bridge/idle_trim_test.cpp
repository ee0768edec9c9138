#include "internal/bridge/idle_trim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace nuvra::bridge {
namespace {

// Each trim must come after a large call, with no call running.
TEST(IdleTrim, TrimsOnceIdleAfterALargeCall) {
  std::atomic<int> inCall{0}, trims{0}, busyTrims{0};
  std::promise<void> trimmed;
  IdleTrim idle(std::chrono::milliseconds(0), [&] {
    if (inCall.load() != 0) ++busyTrims;
    if (++trims == 1) trimmed.set_value();
  });
  auto call = [&](bool large) {
    idle.CallStarted();
    idle.CallEnded(large);
  };
  call(false);
  // A large call that ends while another still runs: the trim waits for it.
  ++inCall;
  idle.CallStarted();
  call(true);
  --inCall;
  idle.CallEnded(false);
  trimmed.get_future().wait();
  EXPECT_EQ(busyTrims.load(), 0);
  EXPECT_EQ(trims.load(), 1);
}

}  // namespace
}  // namespace nuvra::bridge
