// How many password hashes run at once, and how many may wait for a turn.
// Past both, a caller is turned away at once instead of queueing: under a
// burst of logins the answers stay quick (some refused) rather than every
// request waiting behind hundreds of hashes. Thread-safe.
#pragma once

#include <condition_variable>
#include <mutex>

namespace nuvra::cloud {

class CheckGate {
 public:
  CheckGate(int running, int waiting);

  // Waits for a turn; false at once when `running` run and `waiting` wait.
  bool Enter();
  // Ends a turn that Enter gave.
  void Leave();
  // Callers waiting for a turn now.
  int Waiting() const;

 private:
  const int maxRunning_;
  const int maxWaiting_;
  mutable std::mutex mu_;
  std::condition_variable free_;
  int running_ = 0;
  int waiting_ = 0;
};

}  // namespace nuvra::cloud
