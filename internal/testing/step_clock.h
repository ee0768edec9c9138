// Helpers for tests of time limits that must not depend on how fast the
// machine is: a steady clock that moves only when told, and a gate that lets a
// loopback handler send its next piece only when the test says so.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "internal/testing/loopback_server.h"

namespace nuvra::testing {

class ManualSteadyClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  TimePoint Now() const { return TimePoint(std::chrono::nanoseconds(ns_.load())); }
  void Advance(std::chrono::nanoseconds d) { ns_ += d.count(); }
  // For options that take the clock as a function.
  std::function<TimePoint()> Reader() const {
    return [this] { return Now(); };
  }

 private:
  std::atomic<int64_t> ns_{0};
};

// Steps are numbered from 0; step 0 is open from the start.
class StepGate {
 public:
  void Open(int step) {
    {
      std::lock_guard lock(mu_);
      opened_ = std::max(opened_, step);
    }
    cv_.notify_all();
  }
  // False when the server stops before the step opens.
  bool WaitFor(int step, const LoopbackServer& server) {
    std::unique_lock lock(mu_);
    while (opened_ < step) {
      if (server.Stopping()) return false;
      cv_.wait_for(lock, std::chrono::milliseconds(10));  // only to notice the server stopping
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int opened_ = 0;
};

}  // namespace nuvra::testing
