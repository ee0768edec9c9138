#include "internal/bridge/dispatcher.h"

namespace nuvra::bridge {

Dispatcher::~Dispatcher() {
  {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [&] { return busy_ == 0; });
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void Dispatcher::Call(uint32_t methodId, json::Value args, Done done) {
  Submit([this, methodId, args = std::move(args), done = std::move(done)]() mutable {
    done(registry_.Invoke(methodId, std::move(args)));
  });
}

void Dispatcher::Submit(std::function<void()> task) {
  std::unique_lock lock(mu_);
  queue_.push_back(std::move(task));
  ++busy_;
  // Every queued task needs a free worker of its own.
  if (waiting_ >= queue_.size()) {
    lock.unlock();
    wake_.notify_one();
    return;
  }
  workers_.emplace_back([this] { Work(); });
}

void Dispatcher::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++waiting_;
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --waiting_;
    if (queue_.empty()) return;  // stopping
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    if (--busy_ == 0) idle_.notify_all();
  }
}

void Dispatcher::Wait() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return busy_ == 0; });
}

}  // namespace nuvra::bridge
