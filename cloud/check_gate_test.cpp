#include "cloud/check_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nuvra::cloud {
namespace {

TEST(CheckGate, TurnsAwayOnlyWhenTheQueueIsFull) {
  CheckGate gate(1, 1);
  ASSERT_TRUE(gate.Enter());  // runs

  std::atomic<bool> waiterIn = false;
  std::thread waiter([&] {
    waiterIn = gate.Enter();
    gate.Leave();
  });
  while (gate.Waiting() < 1) std::this_thread::yield();

  // One runs and one waits: the next is refused without waiting.
  EXPECT_FALSE(gate.Enter());
  EXPECT_FALSE(waiterIn);

  gate.Leave();
  waiter.join();
  EXPECT_TRUE(waiterIn);
  EXPECT_EQ(gate.Waiting(), 0);
  // Free again.
  ASSERT_TRUE(gate.Enter());
  gate.Leave();
}

TEST(CheckGate, NoQueueMeansRefusedWhileBusy) {
  CheckGate gate(2, 0);
  ASSERT_TRUE(gate.Enter());
  ASSERT_TRUE(gate.Enter());
  EXPECT_FALSE(gate.Enter());
  gate.Leave();
  EXPECT_TRUE(gate.Enter());
}

}  // namespace
}  // namespace nuvra::cloud
