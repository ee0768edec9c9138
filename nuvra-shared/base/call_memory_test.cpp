#include "nuvra-shared/base/call_memory.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <string>
#include <vector>

namespace nuvra::callmem {
namespace {

// The failure's text and its code.
std::string Outcome(const Status& s) {
  if (s) return "ok";
  std::string_view code = CodeName(s.error().Code());
  return code.empty() ? s.error().Message() : fmt::format("{} [{}]", s.error().Message(), code);
}

// Large calls at once take turns in the budget; none is held beside others
// past it, and a share that would wait on the others is refused instead.
TEST(CallMemory, LargeCallsTakeTurns) {
  Budget budget(10);
  std::latch firstIn(1), release(1);
  auto first = std::async(std::launch::async, [&] {
    Share share(budget);
    auto r = Charge(8);
    firstIn.count_down();
    release.wait();
    return Outcome(r);
  });
  firstIn.wait();
  // Refused at once: more than the whole budget; more for a call that holds some.
  {
    Share share(budget);
    EXPECT_EQ(Outcome(Charge(11)), "file too large [too-large]");
  }
  {
    Share share(budget);
    ASSERT_EQ(Outcome(Charge(1)), "ok");  // fits beside the first (9 of 10)
    EXPECT_EQ(Outcome(Charge(2)), std::string(kBusyMessage) + " [busy]");
  }
  // In line behind the first, in order, both fitting once it ends.
  std::vector<std::future<std::string>> waiting;
  for (uint64_t bytes : {5u, 4u}) {
    waiting.push_back(std::async(std::launch::async, [&budget, bytes] {
      Share share(budget);
      return Outcome(Charge(bytes));
    }));
    budget.AwaitWaiting(waiting.size());
  }
  EXPECT_EQ(Outcome(Charge(1 << 30)), "ok");  // no call on this thread: not counted
  release.count_down();
  EXPECT_EQ(first.get(), "ok");
  for (auto& w : waiting) EXPECT_EQ(w.get(), "ok");
  EXPECT_LE(budget.Peak(), budget.Total());
  EXPECT_EQ(budget.Peak(), 9u);
}

}  // namespace
}  // namespace nuvra::callmem
