/*
 * Exercises contexts from outside: cancelling a parent, running out of time, and dropping a
 * subscription. A last test checks that wrapping errors preserves what callers ask of the root
 * cause.
 */
#include "nuvra-shared/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace nuvra {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenAndCallbacks) {
  auto [parent, cancel] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  std::atomic<int> calls = 0;
  auto sub = child.OnDone([&] { ++calls; });
  EXPECT_FALSE(child.Done());
  cancel();
  // A repeated cancel must not run the callback again; the count below stays at 1.
  cancel();
  EXPECT_TRUE(child.Done());
  EXPECT_EQ(child.Err().error().Message(), "context canceled");
  EXPECT_TRUE(child.Err().error().IsCanceled());
  EXPECT_EQ(calls, 1);
  // A callback on an ended context runs at once.
  auto late = child.OnDone([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  cancelChild();
}

TEST(Context, DeadlineEndsWithItsOwnText) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 20ms);
  // The 5 s is just a ceiling; the wait returns once the 20 ms deadline ends the context.
  EXPECT_TRUE(ctx.WaitFor(5s));
  EXPECT_EQ(ctx.Err().error().Message(), "context deadline exceeded");
  EXPECT_TRUE(ctx.Err().error().IsDeadlineExceeded());
  // A child keeps the earlier deadline of its parent.
  auto [child, c2] = WithTimeout(ctx, 1h);
  // The parent has already ended, so its error reaches the child while it is being derived,
  // despite the 1 h timeout.
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(child.Err().error().IsDeadlineExceeded());
  cancel();
  c2();
}

TEST(Context, UnsubscribedCallbackDoesNotRun) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  bool ran = false;
  {
    // The subscription dies with this block, before the cancel, which removes the callback.
    auto sub = ctx.OnDone([&] { ran = true; });
  }
  cancel();
  EXPECT_FALSE(ran);
}

TEST(Error, WrapKeepsRootKind) {
  Error e = Error::Wrap("read native document", Error::Wrap("fetch", Error::DeadlineExceeded()));
  EXPECT_EQ(e.Message(), "read native document: fetch: context deadline exceeded");
  EXPECT_TRUE(e.IsDeadlineExceeded());
  EXPECT_FALSE(e.IsCanceled());
  // Cause steps inward by one link, so the inner prefix is still there.
  EXPECT_EQ(e.Cause()->Message(), "fetch: context deadline exceeded");
  Error tagged("stream not found: x", Error::Kind::kPlain, "stream-not-found");
  EXPECT_TRUE(Error::Wrap("cancel", tagged).Is("stream-not-found"));
}

}  // namespace
}  // namespace nuvra
