// Context carries cancellation and a deadline across calls. Copies share one
// state; every operation is thread-safe. Derived contexts end when their
// parent ends, with the parent's error.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "nuvra-shared/base/error.h"

namespace nuvra {

namespace detail {
struct ContextState;
}

// Unregisters a done-callback when destroyed (or on Reset).
class ContextSubscription {
 public:
  ContextSubscription() = default;
  ContextSubscription(std::weak_ptr<detail::ContextState> state, uint64_t id) : state_(std::move(state)), id_(id) {}
  ContextSubscription(ContextSubscription&& o) noexcept { *this = std::move(o); }
  ContextSubscription& operator=(ContextSubscription&& o) noexcept;
  ContextSubscription(const ContextSubscription&) = delete;
  ContextSubscription& operator=(const ContextSubscription&) = delete;
  ~ContextSubscription() { Reset(); }
  void Reset();

 private:
  std::weak_ptr<detail::ContextState> state_;
  uint64_t id_ = 0;
};

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that never ends.
  static Context Background();

  bool Done() const;
  // "context canceled" or "context deadline exceeded" once done; Ok before.
  Status Err() const;
  std::optional<Clock::time_point> Deadline() const;

  // Blocks up to `d`; true when the context ended.
  bool WaitFor(std::chrono::nanoseconds d) const;
  // Blocks until the context ends.
  void Wait() const;

  // Runs fn once when the context ends (at once, on this thread, when it
  // already has). fn must not block; it may run on any thread.
  [[nodiscard]] ContextSubscription OnDone(std::function<void()> fn) const;

 private:
  friend struct ContextFactory;
  explicit Context(std::shared_ptr<detail::ContextState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ContextState> state_;
};

// Cancels its context; idempotent and safe from any thread.
using CancelFunc = std::function<void()>;

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, std::chrono::nanoseconds timeout);

}  // namespace nuvra
