/*
 * Keeps a context's end as one error in a shared state, set once under its mutex, after which
 * waiters wake and callbacks run. Derive links a child to its parent through such a callback, and
 * a single background thread ends contexts whose deadline passes. A null state stands for the
 * background context, which has nothing to lock or end.
 */
#include "nuvra-shared/base/context.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace nuvra {
namespace detail {

struct ContextState : std::enable_shared_from_this<ContextState> {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Error> err;
  std::optional<Context::Clock::time_point> deadline;
  uint64_t nextId = 1;
  std::map<uint64_t, std::function<void()>> callbacks;
  ContextSubscription parentSub;  // keeps the link to the parent alive

  // The first error wins and later calls return early. Callbacks run after the lock is released
  // because they take locks themselves: a child's Finish resets its parentSub, which locks this
  // state's mutex again.
  void Finish(const Error& e) {
    std::map<uint64_t, std::function<void()>> run;
    {
      std::lock_guard lk(mu);
      if (err) return;
      err = e;
      run.swap(callbacks);
    }
    cv.notify_all();
    for (auto& [id, fn] : run) fn();
    parentSub.Reset();
  }
};

namespace {

// One thread ends contexts at their deadlines.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    // Never destroyed, so the detached thread cannot outlive the queue it reads.
    static DeadlineTimer* t = new DeadlineTimer();  // lives for the process
    return *t;
  }
  void Add(Context::Clock::time_point at, std::weak_ptr<ContextState> s) {
    {
      std::lock_guard lk(mu_);
      queue_.emplace(at, std::move(s));
      if (!started_) {
        started_ = true;
        std::thread([this] { Loop(); }).detach();
      }
    }
    // Wakes the loop so that a new deadline earlier than the one it sleeps on is noticed.
    cv_.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lk);
        continue;
      }
      // The multimap is ordered by time, so the first entry is the next due; it is looked up
      // afresh after each wait.
      auto it = queue_.begin();
      if (Context::Clock::now() < it->first) {
        cv_.wait_until(lk, it->first);
        continue;
      }
      // The queue holds weak pointers, so a context dropped before its deadline is not kept alive
      // and is skipped here.
      auto s = it->second.lock();
      queue_.erase(it);
      // Finish runs callbacks, and one that derives a context with a timeout would call Add and
      // need this mutex.
      lk.unlock();
      if (s) s->Finish(Error::DeadlineExceeded());
      lk.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<Context::Clock::time_point, std::weak_ptr<ContextState>> queue_;
  bool started_ = false;
};

}  // namespace
}  // namespace detail

using detail::ContextState;

ContextSubscription& ContextSubscription::operator=(ContextSubscription&& o) noexcept {
  if (this != &o) {
    Reset();
    state_ = std::move(o.state_);
    id_ = std::exchange(o.id_, 0);
  }
  return *this;
}

// Does not wait for a callback that Finish has already taken out to run; it may still be running
// when this returns.
void ContextSubscription::Reset() {
  if (auto s = state_.lock(); s && id_) {
    std::lock_guard lk(s->mu);
    s->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}

struct ContextFactory {
  static Context Make(std::shared_ptr<ContextState> s) { return Context(std::move(s)); }
  static const std::shared_ptr<ContextState>& State(const Context& c) { return c.state_; }
};

Context Context::Background() { return Context(nullptr); }

bool Context::Done() const { return !Err().has_value(); }

Status Context::Err() const {
  if (!state_) return Ok();
  std::lock_guard lk(state_->mu);
  if (state_->err) return Fail(*state_->err);
  return Ok();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  if (!state_) return std::nullopt;
  std::lock_guard lk(state_->mu);
  return state_->deadline;
}

bool Context::WaitFor(std::chrono::nanoseconds d) const {
  if (!state_) {
    std::this_thread::sleep_for(d);
    return false;
  }
  std::unique_lock lk(state_->mu);
  return state_->cv.wait_for(lk, d, [&] { return state_->err.has_value(); });
}

void Context::Wait() const {
  if (!state_) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::unique_lock lk(state_->mu);
  state_->cv.wait(lk, [&] { return state_->err.has_value(); });
}

ContextSubscription Context::OnDone(std::function<void()> fn) const {
  if (!state_) return {};
  std::unique_lock lk(state_->mu);
  // Checked under the lock Finish sets the error with, so a callback is either registered in time
  // to be run or run here, not lost in between.
  if (state_->err) {
    lk.unlock();
    fn();
    return {};
  }
  uint64_t id = state_->nextId++;
  state_->callbacks.emplace(id, std::move(fn));
  return ContextSubscription(state_, id);
}

namespace {

std::pair<Context, CancelFunc> Derive(const Context& parent, std::optional<Context::Clock::time_point> deadline) {
  auto s = std::make_shared<ContextState>();
  const auto& ps = ContextFactory::State(parent);
  if (ps) {
    std::lock_guard lk(ps->mu);
    s->deadline = ps->deadline;
  }
  // The earlier deadline wins: under a parent with 20 ms left, a child asking for 1 h gets the
  // parent's.
  if (deadline && (!s->deadline || *deadline < *s->deadline)) s->deadline = deadline;
  std::weak_ptr<ContextState> weak = s;
  if (ps) {
    std::weak_ptr<ContextState> pw = ps;
    // Weak pointers on both sides keep the parent's callback list from owning the child. If the
    // parent has already ended, this runs at once and finishes the child.
    auto sub = parent.OnDone([weak, pw] {
      auto c = weak.lock();
      auto p = pw.lock();
      if (!c || !p) return;
      std::optional<Error> e;
      {
        std::lock_guard plk(p->mu);
        e = p->err;
      }
      if (e) c->Finish(*e);
    });
    std::lock_guard lk(s->mu);
    if (!s->err) s->parentSub = std::move(sub);
  }
  // False when the parent's deadline is earlier; the child then ends through the parent's callback
  // and needs no timer entry.
  if (deadline && *deadline == s->deadline) {
    if (Context::Clock::now() >= *deadline)
      s->Finish(Error::DeadlineExceeded());
    else
      detail::DeadlineTimer::Get().Add(*deadline, weak);
  }
  // Holds the state strongly, so it lives at least as long as the cancel function.
  CancelFunc cancel = [s] { s->Finish(Error::Canceled()); };
  return {ContextFactory::Make(s), std::move(cancel)};
}

}  // namespace

std::pair<Context, CancelFunc> WithCancel(const Context& parent) { return Derive(parent, std::nullopt); }

std::pair<Context, CancelFunc> WithTimeout(const Context& parent, std::chrono::nanoseconds timeout) {
  return Derive(parent, Context::Clock::now() + timeout);
}

}  // namespace nuvra
