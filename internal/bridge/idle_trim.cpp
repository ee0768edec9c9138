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

// The waiting thread is woken only when it has something to see: a small
// call is served without a wake-up.
void IdleTrim::CallStarted() {
  std::lock_guard lock(mu_);
  ++running_;
  ++activity_;
  if (delaying_) changed_.notify_all();
}

void IdleTrim::CallEnded(bool large) {
  std::lock_guard lock(mu_);
  --running_;
  ++activity_;
  if (large) pending_ = true;
  if (delaying_ || (pending_ && running_ == 0)) changed_.notify_all();
}

void IdleTrim::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || (pending_ && running_ == 0); });
    if (stop_) return;
    uint64_t seen = activity_;
    // Anything that happens in the delay starts the wait again.
    delaying_ = true;
    bool again = changed_.wait_for(lock, delay_, [&] { return stop_ || activity_ != seen; });
    delaying_ = false;
    if (again) continue;
    pending_ = false;
    lock.unlock();
    trim_();
    lock.lock();
  }
}

}  // namespace nuvra::bridge
