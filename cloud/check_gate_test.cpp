#include "cloud/check_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nuvra::cloud {
namespace {

TEST(CheckGate, TurnsAwayOnlyWhenTheQueueIsFull) {
  CheckGate gate(1, 1);
  ASSERT_TRUE(gate.Enter());  // runs

  std::atomic<bool> waiterIn = false;
  std::thread waiter([&] {
    waiterIn = gate.Enter();
    gate.Leave();
  });
  while (gate.Waiting() < 1) std::this_thread::yield();

  // One runs and one waits: the next is refused without waiting.
  EXPECT_FALSE(gate.Enter());
  EXPECT_FALSE(waiterIn);

  gate.Leave();
  waiter.join();
  EXPECT_TRUE(waiterIn);
  EXPECT_EQ(gate.Waiting(), 0);
  // Free again.
  ASSERT_TRUE(gate.Enter());
  gate.Leave();
}

TEST(CheckGate, NoQueueMeansRefusedWhileBusy) {
  CheckGate gate(2, 0);
  ASSERT_TRUE(gate.Enter());
  ASSERT_TRUE(gate.Enter());
  EXPECT_FALSE(gate.Enter());
  gate.Leave();
  EXPECT_TRUE(gate.Enter());
}

// Callers of one gate on threads of their own, each entering as a client
// and holding its turn until told to leave.
class Callers {
 public:
  explicit Callers(CheckGate& gate) : gate_(gate) {}
  ~Callers() {
    for (auto& c : callers_) c->leave = true;
    for (auto& c : callers_)
      if (c->thread.joinable()) c->thread.join();
  }
  // Starts a caller and waits until it runs, waits in the queue or is
  // turned away (a newcomer that takes a place from the queue is known
  // queued once the waiter it displaced has been told).
  size_t Enter(const std::string& client) {
    int waiting = gate_.Waiting();
    size_t settled = Settled();
    auto c = std::make_unique<Caller>();
    Caller& me = *c;
    me.thread = std::thread([this, &me, client] {
      me.admitted = gate_.Enter(client);
      me.done = true;
      if (!me.admitted) return;
      while (!me.leave) std::this_thread::yield();
      gate_.Leave(client);
    });
    callers_.push_back(std::move(c));
    while (!me.done && gate_.Waiting() <= waiting && Settled() <= settled) std::this_thread::yield();
    return callers_.size() - 1;
  }
  // Ends caller i's turn and waits until the gate has taken it back.
  void Leave(size_t i) {
    callers_[i]->leave = true;
    callers_[i]->thread.join();
  }
  // Waits until caller i is given a turn or turned away; whether it was given one.
  bool Admitted(size_t i) const {
    while (!callers_[i]->done) std::this_thread::yield();
    return callers_[i]->admitted;
  }
  bool Running(size_t i) const { return callers_[i]->done && callers_[i]->admitted; }

 private:
  struct Caller {
    std::thread thread;
    std::atomic<bool> admitted = false, done = false, leave = false;
  };
  size_t Settled() const {
    size_t n = 0;
    for (const auto& c : callers_) n += c->done ? 1 : 0;
    return n;
  }
  CheckGate& gate_;
  std::vector<std::unique_ptr<Caller>> callers_;
};

// A client that floods the gate loses its own places, not a newcomer's,
// and a free turn goes to the client that runs and holds the fewest.
TEST(CheckGate, SharesPlacesBetweenClients) {
  struct Case {
    std::string name;
    int running, waiting;
    std::vector<std::string> before;  // entered in this order: running, then waiting
    std::string newcomer;
    size_t givesWay;  // the index in `before` whose place the newcomer takes; npos: turned away
  };
  const size_t none = std::string::npos;
  Case cases[] = {
      {"a flooding client gives way", 1, 2, {"a", "a", "a"}, "o", 2},
      {"between equal shares the newest place goes", 2, 2, {"a", "b", "a", "b"}, "o", 3},
      {"a client holding one place keeps it", 1, 1, {"a", "b"}, "o", none},
      {"the flooder does not displace itself", 1, 1, {"a", "a"}, "a", none},
      {"a client's second request displaces no one", 1, 1, {"b", "a"}, "a", none},
  };
  for (const auto& c : cases) {
    CheckGate gate(c.running, c.waiting);
    Callers callers(gate);
    for (const auto& client : c.before) callers.Enter(client);
    size_t newcomer = callers.Enter(c.newcomer);
    if (c.givesWay == none) {
      EXPECT_FALSE(callers.Admitted(newcomer)) << c.name;
      continue;
    }
    EXPECT_FALSE(callers.Admitted(c.givesWay)) << c.name;
    for (size_t i = 0; i < c.before.size(); ++i)
      if (i != c.givesWay && i >= static_cast<size_t>(c.running)) {
        EXPECT_FALSE(callers.Running(i)) << c.name << ": " << i << " still waits";
      }
    EXPECT_FALSE(callers.Running(newcomer)) << c.name << ": the newcomer waits";
  }

  // With a turn free, the newcomer goes before the flooder's earlier waiters.
  CheckGate gate(1, 4);
  Callers callers(gate);
  size_t first = callers.Enter("a");
  size_t queued = callers.Enter("a");
  callers.Enter("a");
  size_t owner = callers.Enter("o");
  ASSERT_TRUE(callers.Running(first));
  callers.Leave(first);
  EXPECT_TRUE(callers.Admitted(owner));
  EXPECT_FALSE(callers.Running(queued));
  EXPECT_EQ(gate.Waiting(), 2);
}

}  // namespace
}  // namespace nuvra::cloud
