#include "internal/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace nuvra::bridge {
namespace {

// Each call waits until all of them have started; serialised calls would
// never get there and time out instead.
TEST(Dispatcher, CallsRunConcurrently) {
  constexpr int kCalls = 8;
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  Registry registry;
  registry.Service("Test").Method("Rendezvous", [&]() -> Result<bool> {
    std::unique_lock lock(mu);
    ++arrived;
    cv.notify_all();
    // Only a failing run waits this long.
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == kCalls; })) return Fail(Error("serialised"));
    return true;
  });
  std::atomic<int> ok{0};
  {
    Dispatcher d(registry);
    for (int i = 0; i < kCalls; ++i)
      d.Call(MethodID("Test", "Rendezvous"), json::Value::array(), [&](Reply r) {
        if (!r.Failed() && r.result == "true") ++ok;
      });
    d.Wait();
  }
  EXPECT_EQ(ok.load(), kCalls);
}

TEST(Dispatcher, WorkersAreReused) {
  Registry registry;
  std::mutex mu;
  std::set<std::thread::id> threads;
  registry.Service("Test").Method("Where", [&]() {
    std::lock_guard lock(mu);
    threads.insert(std::this_thread::get_id());
  });
  Dispatcher d(registry);
  for (int i = 0; i < 50; ++i) {
    d.Call(MethodID("Test", "Where"), json::Value::array(), [](Reply) {});
    d.Wait();
  }
  EXPECT_EQ(threads.size(), 1u);
}

}  // namespace
}  // namespace nuvra::bridge
