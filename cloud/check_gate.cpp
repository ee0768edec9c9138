/*
 * Limits how many callers run at once, queues a bounded number of others and shares turns between
 * clients by what each already holds. Enter takes a free place, waits or refuses; every true
 * answer needs one Leave with the same client, which passes the place on through Grant. ShareOf,
 * Forget and Grant rely on their caller holding mu_.
 */
#include "cloud/check_gate.h"

#include <algorithm>

namespace nuvra::cloud {

CheckGate::CheckGate(int running, int waiting) : maxRunning_(std::max(running, 1)), maxWaiting_(std::max(waiting, 0)) {}

CheckGate::Share& CheckGate::ShareOf(std::string_view client) {
  auto it = shares_.find(client);
  if (it == shares_.end()) it = shares_.emplace(std::string(client), Share{}).first;
  return it->second;
}

void CheckGate::Forget(const std::string& client) {
  auto it = shares_.find(client);
  if (it != shares_.end() && it->second.running == 0 && it->second.waiting == 0) shares_.erase(it);
}

bool CheckGate::Enter(std::string_view client) {
  std::unique_lock lock(mu_);
  Share& mine = ShareOf(client);
  if (running_ < maxRunning_ && queue_.empty()) {
    ++running_;
    ++mine.running;
    return true;
  }
  if (static_cast<int>(queue_.size()) >= maxWaiting_) {
    // The newest waiter of the client holding the most places gives way,
    // when that client would still hold more than this one.
    Waiter* away = nullptr;
    int most = 0;
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
      const Share& s = ShareOf((*it)->client);
      if (s.running + s.waiting > most) {
        most = s.running + s.waiting;
        away = *it;
      }
    }
    // With the queue full, a client holding 3 places loses its newest waiter to a newcomer holding
    // none, as 3 > 0 + 0 + 1. A client holding 1 does not, and the newcomer is refused.
    if (away == nullptr || most <= mine.running + mine.waiting + 1) {
      Forget(std::string(client));
      return false;
    }
    queue_.remove(away);
    away->turnedAway = true;
    --ShareOf(away->client).waiting;
    Forget(away->client);
    changed_.notify_all();
  }
  Waiter w{std::string(client)};
  queue_.push_back(&w);
  ++mine.waiting;
  // w lives on this stack; by the time it wakes, whoever set its flag has taken it off the queue
  // and settled its share.
  changed_.wait(lock, [&] { return w.granted || w.turnedAway; });
  return w.granted;
}

void CheckGate::Leave(std::string_view client) {
  {
    std::lock_guard lock(mu_);
    --running_;
    --ShareOf(client).running;
    Forget(std::string(client));
    Grant();
  }
  changed_.notify_all();
}

void CheckGate::Grant() {
  // Fewest running, then fewest places, then the first to come.
  auto rank = [&](const Waiter* w) {
    const Share& s = ShareOf(w->client);
    return std::pair(s.running, s.running + s.waiting);
  };
  while (running_ < maxRunning_ && !queue_.empty()) {
    auto next = queue_.begin();
    auto best = rank(*next);
    for (auto it = std::next(queue_.begin()); it != queue_.end(); ++it) {
      // The strict comparison keeps the earlier waiter on a tie; (0, 5) goes before (1, 2).
      if (auto r = rank(*it); r < best) {
        best = r;
        next = it;
      }
    }
    Waiter* w = *next;
    queue_.erase(next);
    Share& s = ShareOf(w->client);
    --s.waiting;
    ++s.running;
    ++running_;
    w->granted = true;
  }
}

int CheckGate::Waiting() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(queue_.size());
}

}  // namespace nuvra::cloud
