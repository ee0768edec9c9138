#include "cloud/check_gate.h"

#include <algorithm>

namespace nuvra::cloud {

CheckGate::CheckGate(int running, int waiting) : maxRunning_(std::max(running, 1)), maxWaiting_(std::max(waiting, 0)) {}

bool CheckGate::Enter() {
  std::unique_lock lock(mu_);
  if (running_ < maxRunning_) {
    ++running_;
    return true;
  }
  if (waiting_ >= maxWaiting_) return false;
  ++waiting_;
  free_.wait(lock, [&] { return running_ < maxRunning_; });
  --waiting_;
  ++running_;
  return true;
}

void CheckGate::Leave() {
  {
    std::lock_guard lock(mu_);
    --running_;
  }
  free_.notify_one();
}

int CheckGate::Waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

}  // namespace nuvra::cloud
