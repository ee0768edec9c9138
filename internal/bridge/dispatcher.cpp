#include "internal/bridge/dispatcher.h"

#include <system_error>

#include "nuvra-shared/base/log.h"

namespace nuvra::bridge {
namespace {

// The dispatcher whose worker this thread is.
thread_local Dispatcher* tCurrent = nullptr;

// What the task on this worker holds: a place, the reading, or neither.
enum class Role { kPlace, kLead, kNone };
thread_local Role tRole = Role::kNone;

}  // namespace

Dispatcher::Dispatcher(const Registry& registry, DispatcherLimits limits)
    : registry_(registry), limits_(std::move(limits)) {
  if (!limits_.startThread) limits_.startThread = [](std::function<void()> f) { return std::thread(std::move(f)); };
  if (limits_.workers == 0) limits_.workers = 1;
  if (!limits_.memory) limits_.memory = &callmem::Calls();
}

Dispatcher::~Dispatcher() {
  {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [&] { return busy_ == 0; });
    stopping_ = true;
    wake_.notify_all();
    idle_.wait(lock, [&] { return threads_ == 0; });
  }
  JoinFinished();
}

void Dispatcher::Call(uint32_t methodId, json::Value args, Done done) {
  auto shared = std::make_shared<Done>(std::move(done));
  bool taken = Submit([this, methodId, args = std::move(args), shared]() mutable {
    (*shared)(registry_.Invoke(methodId, std::move(args)));
  });
  if (!taken) (*shared)(Reply::Failure(std::string(kBusyMessage), ErrorCode::kBusy));
}

bool Dispatcher::Submit(std::function<void()> task) {
  JoinFinished();
  std::unique_lock lock(mu_);
  if (queue_.size() >= limits_.queued) return false;
  queue_.push_back(std::move(task));
  ++busy_;
  StartWorkerHeld();
  // Nobody can ever run it: no worker holds or may take a place.
  if (threads_ == outside_) {
    queue_.pop_back();
    if (--busy_ == 0) idle_.notify_all();
    return false;
  }
  return true;
}

bool Dispatcher::SubmitLead(std::function<void()> task) {
  JoinFinished();
  std::lock_guard lock(mu_);
  lead_ = std::move(task);
  ++busy_;
  StartWorkerHeld();
  if (threads_ == 0) {
    lead_ = nullptr;
    if (--busy_ == 0) idle_.notify_all();
    return false;
  }
  return true;
}

bool Dispatcher::HandOnLead(std::function<void()> next) {
  std::lock_guard lock(mu_);
  ++busy_;
  lead_ = std::move(next);
  leadRunning_ = false;
  tRole = Role::kNone;
  if (running_ < limits_.workers) {
    ++running_;
    tRole = Role::kPlace;
  }
  // With no thread to spare, this one takes the reading back when done.
  StartWorkerHeld();
  return tRole == Role::kPlace;
}

void Dispatcher::StartWorkerHeld() {
  if (!CanTakeHeld() && !LeadWaitingHeld()) return;
  // A sleeping worker takes it; else a new one, while workers and places
  // last (and one more for the reading).
  if (sleeping_ > 0) {
    if (LeadWaitingHeld()) wake_.notify_all();
    else wake_.notify_one();
    return;
  }
  if (threads_ - outside_ >= limits_.workers + 1) return;
  uint64_t id = nextWorker_++;
  try {
    // Started with the lock held: the worker cannot end before it is listed.
    workers_.emplace(id, limits_.startThread([this, id] { Work(id); }));
    ++threads_;
  } catch (const std::system_error& e) {
    // The queued work waits for a worker that is already there.
    log::Printf("[bridge] cannot start a worker: {}", e.what());
  }
}

void Dispatcher::Work(uint64_t self) {
  tCurrent = this;
  std::unique_lock lock(mu_);
  for (;;) {
    std::function<void()> task;
    if (LeadWaitingHeld()) {
      task = std::move(lead_);
      lead_ = nullptr;
      leadRunning_ = true;
      tRole = Role::kLead;
    } else if (CanTakeHeld()) {
      task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      tRole = Role::kPlace;
    }
    if (task) {
      lock.unlock();
      {
        callmem::Share share(*limits_.memory);
        task();
        task = nullptr;
      }
      lock.lock();
      if (tRole == Role::kPlace) --running_;
      if (tRole == Role::kLead) leadRunning_ = false;
      tRole = Role::kNone;
      if (--busy_ == 0) idle_.notify_all();
      continue;
    }
    if (stopping_ || limits_.idle.count() == 0) break;
    ++sleeping_;
    bool woken = wake_.wait_for(lock, limits_.idle, [&] { return stopping_ || CanTakeHeld() || LeadWaitingHeld(); });
    --sleeping_;
    if (!woken) break;
  }
  --threads_;
  auto it = workers_.find(self);
  if (it != workers_.end()) {
    finished_.push_back(std::move(it->second));
    workers_.erase(it);
  }
  idle_.notify_all();
}

void Dispatcher::JoinFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mu_);
    done.swap(finished_);
  }
  for (auto& t : done) t.join();
}

void Dispatcher::Wait() {
  std::unique_lock lock(mu_);
  // With no idle time, the workers' ending is part of the work ending.
  idle_.wait(lock, [&] { return busy_ == 0 && (limits_.idle.count() != 0 || threads_ == 0); });
}

size_t Dispatcher::Threads() {
  std::lock_guard lock(mu_);
  return threads_;
}

Dispatcher::Waiting::Waiting() {
  Dispatcher* d = tCurrent;
  if (!d || tRole != Role::kPlace) return;  // only a place can be given back
  std::lock_guard lock(d->mu_);
  if (d->outside_ >= d->limits_.waits) {
    refused_ = true;
    return;
  }
  owner_ = d;
  --d->running_;
  ++d->outside_;
  d->StartWorkerHeld();  // the place given back goes to queued work
}

Dispatcher::Waiting::~Waiting() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mu_);
  // Back in the pool, over its bound for a while if others took the place.
  --owner_->outside_;
  ++owner_->running_;
}

}  // namespace nuvra::bridge
