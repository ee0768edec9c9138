/*
 * Hands out a fixed number of bytes to calls through a mutex, a condition variable and numbered
 * tickets. A Share makes itself the thread's current one, Charge adds to it, and its destructor
 * returns the total. Shares nest, so they must end in reverse order on the thread that made them.
 */
#include "nuvra-shared/base/call_memory.h"

#include <algorithm>

#include "nuvra-shared/base/fs.h"

namespace nuvra::callmem {
namespace {

thread_local Share* tShare = nullptr;

}  // namespace

uint64_t Budget::Peak() {
  std::lock_guard lock(mu_);
  return peak_;
}

void Budget::AwaitWaiting(size_t count) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return waiting_ >= count; });
}

Status Budget::Take(uint64_t bytes, bool mayWait) {
  // Could never fit, so waiting for room would not end.
  if (bytes > total_) return Fail(Error("file too large", ErrorCode::kTooLarge));
  std::unique_lock lock(mu_);
  auto room = [&] { return held_ + bytes <= total_; };
  // A caller that may not wait ignores the line and takes whatever room is left.
  if (!mayWait) {
    if (!room()) return Fail(Error(std::string(kBusyMessage), ErrorCode::kBusy));
  } else if (waiting_ > 0 || !room()) {
    uint64_t ticket = nextTicket_++;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return serving_ == ticket && room(); });
    --waiting_;
    ++serving_;
    changed_.notify_all();  // the next in line may fit too
  }
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  return Ok();
}

void Budget::Give(uint64_t bytes) {
  std::lock_guard lock(mu_);
  held_ -= bytes;
  changed_.notify_all();
}

Share::Share(Budget& budget) : budget_(budget), outer_(tShare) { tShare = this; }

Share::~Share() {
  tShare = outer_;
  if (held_ > 0) budget_.Give(held_);
}

Status Charge(uint64_t bytes) {
  Share* share = tShare;
  if (!share || bytes == 0) return Ok();
  // Waiting is allowed just while this share holds nothing.
  NUVRA_CHECK(share->budget_.Take(bytes, share->held_ == 0));
  share->held_ += bytes;
  return Ok();
}

Budget& Calls() {
  static Budget budget(fs::kMaxWholeFileBytes + (size_t{256} << 20));
  return budget;
}

}  // namespace nuvra::callmem
