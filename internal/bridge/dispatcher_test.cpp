#include "internal/bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <system_error>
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

// A gate the test opens; calls count themselves in as they reach it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  bool open = false;
  void Arrive() {
    std::unique_lock lock(mu);
    ++arrived;
    cv.notify_all();
    // Only a failing run waits this long.
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
  }
  bool AwaitArrived(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= n; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

// Replies counted by their text, with a wait for a number of them.
struct Replies {
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, int> byText;
  int total = 0;
  Dispatcher::Done Counter() {
    return [this](Reply r) {
      std::lock_guard lock(mu);
      ++byText[r.Failed() ? *r.error : r.result.value_or("")];
      ++total;
      cv.notify_all();
    };
  }
  bool AwaitTotal(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return total >= n; });
  }
  int Count(const std::string& text) {
    std::lock_guard lock(mu);
    return byText[text];
  }
};

// Calls waiting on the user hold no place in the pool and have a bound of
// their own: beyond it they are refused, the threads stay bounded, other
// calls still run meanwhile, and every thread ends once all is done.
TEST(Dispatcher, WaitsOnTheUserAreBoundedApartFromWork) {
  Gate dialogs;
  Registry registry;
  registry.Service("Test")
      .Method("Dialog",
              [&]() -> Result<std::string> {
                Dispatcher::Waiting waiting;
                if (waiting.Refused()) return Fail(Error(std::string(kTooManyDialogs)));
                dialogs.Arrive();
                return "answered";
              })
      .Method("Ping", []() { return std::string("pong"); });
  DispatcherLimits limits;
  limits.workers = 4;
  limits.waits = 16;
  limits.idle = std::chrono::milliseconds(0);
  Dispatcher d(registry, limits);
  constexpr int kDialogs = 1000;
  Replies replies;
  for (int i = 0; i < kDialogs; ++i) d.Call(MethodID("Test", "Dialog"), json::Value::array(), replies.Counter());
  ASSERT_TRUE(dialogs.AwaitArrived(16));
  ASSERT_TRUE(replies.AwaitTotal(kDialogs - 16));
  EXPECT_EQ(replies.Count(std::string(kTooManyDialogs)), kDialogs - 16);
  EXPECT_LE(d.Threads(), limits.workers + limits.waits);
  // Every place of the pool is free for other work while the dialogs wait.
  for (int i = 0; i < 8; ++i) d.Call(MethodID("Test", "Ping"), json::Value::array(), replies.Counter());
  ASSERT_TRUE(replies.AwaitTotal(kDialogs - 16 + 8));
  EXPECT_EQ(replies.Count("\"pong\""), 8);
  dialogs.Open();
  d.Wait();
  EXPECT_EQ(replies.Count("\"answered\""), 16);
  EXPECT_EQ(dialogs.arrived, 16);
  EXPECT_EQ(d.Threads(), 0u);
}

// Past the queue's bound, or with no thread to be had, a call is answered
// with a failure; a queued call runs once a worker is free.
TEST(Dispatcher, RefusesWhatItCannotRunAndNeverAborts) {
  Gate gate;
  Registry registry;
  registry.Service("Test")
      .Method("Block", [&]() { gate.Arrive(); })
      .Method("Ping", []() { return std::string("pong"); });
  const std::string busy(kBusyMessage);
  {
    DispatcherLimits limits;
    limits.startThread = [](std::function<void()>) -> std::thread {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    Dispatcher d(registry, limits);
    Replies replies;
    d.Call(MethodID("Test", "Ping"), json::Value::array(), replies.Counter());
    EXPECT_EQ(replies.Count(busy), 1);
  }
  {
    // One thread can be had, and the queue holds two calls.
    int started = 0;
    DispatcherLimits limits;
    limits.queued = 2;
    limits.startThread = [&](std::function<void()> f) {
      if (started++ > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(f));
    };
    Dispatcher d(registry, limits);
    Replies replies;
    d.Call(MethodID("Test", "Block"), json::Value::array(), replies.Counter());
    ASSERT_TRUE(gate.AwaitArrived(1));
    for (int i = 0; i < 3; ++i) d.Call(MethodID("Test", "Ping"), json::Value::array(), replies.Counter());
    EXPECT_EQ(replies.Count(busy), 1);
    gate.Open();
    d.Wait();
    EXPECT_EQ(replies.Count("\"pong\""), 2);
    EXPECT_EQ(d.Threads(), 1u);
  }
}

}  // namespace
}  // namespace nuvra::bridge
