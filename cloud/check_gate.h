// How many password hashes run at once, and how many may wait for a turn,
// shared fairly between clients: a free turn goes to the waiting client
// that runs the fewest hashes (then holds the fewest places), and a full
// queue turns away the newest
// waiter of the client holding the most places rather than a newcomer, so
// a client that floods the gate loses only its own places. Past that a
// caller is turned away at once instead of queueing: under a burst of
// logins the answers stay quick (some refused) rather than every request
// waiting behind hundreds of hashes. Thread-safe.
#pragma once

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace nuvra::cloud {

class CheckGate {
 public:
  CheckGate(int running, int waiting);

  // Waits for a turn for `client` (an empty client is one client like any
  // other); false when turned away, at once or from the queue.
  bool Enter(std::string_view client = {});
  // Ends a turn that Enter gave the same client.
  void Leave(std::string_view client = {});
  // Callers waiting for a turn now.
  int Waiting() const;

 private:
  struct Share {
    int running = 0, waiting = 0;
  };
  struct Waiter {
    std::string client;
    bool granted = false, turnedAway = false;
  };
  Share& ShareOf(std::string_view client);
  void Forget(const std::string& client);
  // Hands free turns to waiters.
  void Grant();

  const int maxRunning_;
  const int maxWaiting_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  int running_ = 0;
  std::list<Waiter*> queue_;  // in arrival order
  std::map<std::string, Share, std::less<>> shares_;
};

}  // namespace nuvra::cloud
