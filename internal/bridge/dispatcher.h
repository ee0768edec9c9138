// Dispatcher runs calls on a bounded pool of workers, so a long call never
// holds up another while the pool has room. A call that waits on the user (a
// file dialog's answer) gives its place in the pool back while it waits
// (Waiting); such waits have a bound of their own. A transport's reading
// runs outside the places (SubmitLead), so calls that block, however many,
// never stop requests and dialog answers from being read. Every task runs
// with its share of a memory budget (call_memory.h). Past the bounds a call
// is refused with an error, never left to take the process down. A worker
// that has had nothing to do for a while ends.
// Thread-safe; the destructor waits for running calls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/bridge/registry.h"
#include "nuvra-shared/base/call_memory.h"

namespace nuvra::bridge {

struct DispatcherLimits {
  size_t workers = 64;   // tasks running at once
  size_t queued = 4096;  // tasks waiting for a worker
  size_t waits = 64;     // tasks waiting on the user at once
  // An idle worker ends after this; zero: as soon as the queue is empty.
  std::chrono::milliseconds idle{std::chrono::seconds(30)};
  // Starts a worker thread; replaced in tests to make it fail.
  std::function<std::thread(std::function<void()>)> startThread;
  // What the tasks hold of files they read, shared; null: callmem::Calls().
  callmem::Budget* memory = nullptr;
};

// The text of a call refused because the pool is full.
inline constexpr std::string_view kBusyMessage = "busy: too many calls in flight";
// The text of a dialog refused because too many are open.
inline constexpr std::string_view kTooManyDialogs = "too many dialogs open";

class Dispatcher {
 public:
  using Done = std::function<void(Reply)>;

  explicit Dispatcher(const Registry& registry, DispatcherLimits limits = {});
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  const Registry& Methods() const { return registry_; }

  // Runs the call on a worker; `done` gets the reply on that worker, or a
  // failure (kBusyMessage) on this thread when the call is refused.
  void Call(uint32_t methodId, json::Value args, Done done);
  // Runs any task the same way (transports decode requests off their loop);
  // false, with the task dropped, when it is refused.
  [[nodiscard]] bool Submit(std::function<void()> task);
  // Runs a transport's reading task on a thread of its own, holding no place
  // in the pool, so that it goes on while every place is taken. One at a
  // time; false when no thread can run it.
  [[nodiscard]] bool SubmitLead(std::function<void()> task);
  // From the reading task: `next` takes the reading over, and this task
  // takes a place for what it still has to do (true) or, with none free,
  // holds none and must queue that work with Submit (false).
  bool HandOnLead(std::function<void()> next);
  // Blocks until no task is queued or running.
  void Wait();
  // Worker threads alive. With an idle time of zero, none once Wait returns.
  size_t Threads();

  // While it lives, the task on this thread waits on the user and holds no
  // place in the pool. Refused when too many tasks wait so already; off a
  // worker thread it does nothing and is never refused.
  class Waiting {
   public:
    Waiting();
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    bool Refused() const { return refused_; }

   private:
    Dispatcher* owner_ = nullptr;
    bool refused_ = false;
  };

 private:
  void Work(uint64_t self);
  // Starts a worker if queued work has none; with mu_ held.
  void StartWorkerHeld();
  bool CanTakeHeld() const { return !queue_.empty() && running_ < limits_.workers; }
  bool LeadWaitingHeld() const { return static_cast<bool>(lead_) && !leadRunning_; }
  void JoinFinished();

  const Registry& registry_;
  DispatcherLimits limits_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::function<void()> lead_;  // the reading task waiting for a thread
  bool leadRunning_ = false;
  std::map<uint64_t, std::thread> workers_;
  std::vector<std::thread> finished_;  // ended workers, joined later
  uint64_t nextWorker_ = 0;
  size_t threads_ = 0;   // workers alive
  size_t sleeping_ = 0;  // workers waiting for a task
  size_t running_ = 0;   // tasks running and holding a place
  size_t outside_ = 0;   // tasks waiting on the user
  size_t busy_ = 0;      // tasks queued or running
  bool stopping_ = false;
};

}  // namespace nuvra::bridge
