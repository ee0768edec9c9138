#include "internal/bridge/idle_trim.h"

#include <malloc.h>

namespace nuvra::bridge {

IdleTrim::IdleTrim(std::chrono::milliseconds delay, std::function<void()> trim)
    : delay_(delay), trim_(trim ? std::move(trim) : [] { malloc_trim(0); }), thread_([this] { Run(); }) {}

IdleTrim::~IdleTrim() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// The thread is woken once when calls start to come after a quiet time;
// while it waits out the delay it is never woken, and only looks at the end
// of the delay whether anything happened. A call costs no wake-up.
void IdleTrim::CallStarted() {
  std::lock_guard lock(mu_);
  ++running_;
  ++activity_;
}

void IdleTrim::CallEnded(bool large) {
  bool now = false;
  {
    std::lock_guard lock(mu_);
    --running_;
    ++activity_;
    now = large && running_ == 0;
    pending_ = !now;
    if (!now && asleep_ && running_ == 0) changed_.notify_all();
  }
  if (now) trim_();
}

void IdleTrim::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    asleep_ = true;
    changed_.wait(lock, [&] { return stop_ || (pending_ && running_ == 0); });
    asleep_ = false;
    if (stop_) return;
    // Anything that happened in the delay starts it again.
    for (uint64_t seen = ~activity_; seen != activity_ || running_ != 0;) {
      seen = activity_;
      if (changed_.wait_for(lock, delay_, [&] { return stop_; })) return;
    }
    pending_ = false;
    lock.unlock();
    trim_();
    lock.lock();
  }
}

}  // namespace nuvra::bridge
