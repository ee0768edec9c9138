// Dispatcher runs each call on a task of its own, so a long call never holds
// up another. Workers are reused; a new one starts whenever all are busy.
// Thread-safe; the destructor waits for running calls.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/bridge/registry.h"

namespace nuvra::bridge {

class Dispatcher {
 public:
  using Done = std::function<void(Reply)>;

  explicit Dispatcher(const Registry& registry) : registry_(registry) {}
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  const Registry& Methods() const { return registry_; }

  // Runs the call on a worker; `done` gets the reply on that worker.
  void Call(uint32_t methodId, json::Value args, Done done);
  // Runs any task the same way (transports decode requests off their loop).
  void Submit(std::function<void()> task);
  // Blocks until no task is queued or running.
  void Wait();

 private:
  void Work();

  const Registry& registry_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  size_t waiting_ = 0;  // workers with nothing to do
  size_t busy_ = 0;     // tasks queued or running
  bool stopping_ = false;
};

}  // namespace nuvra::bridge
