/*
 * Exercises the store from a single thread: tokens have the right form and work once, and the
 * limit holds until a clear makes room. Each test builds its own store, so no tokens carry over.
 */
#include "internal/shell/message_store.h"

#include <gtest/gtest.h>

#include <set>

namespace nuvra::shell {
namespace {

TEST(MessageStore, EachTextIsTakenOnceByItsToken) {
  MessageStore store;
  std::string a = "{\"long\":1}", b = "second";
  auto ta = store.Put(a);
  auto tb = store.Put(b);
  ASSERT_TRUE(ta && tb);
  EXPECT_TRUE(a.empty()) << "the text is moved into the store";
  EXPECT_NE(*ta, *tb);
  for (const auto& t : {*ta, *tb}) {
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
  }
  // Taken in the opposite order to the puts, showing that the token and not the order of arrival
  // selects the text.
  EXPECT_EQ(store.Take(*tb), "second");
  EXPECT_EQ(store.Take(*tb), std::nullopt) << "a second read";
  EXPECT_EQ(store.Take(*ta), "{\"long\":1}");
  for (std::string other : {std::string(), std::string("0"), std::string("../reply"), ta->substr(0, 31)})
    EXPECT_EQ(store.Take(other), std::nullopt) << other;
  EXPECT_EQ(store.Held(), 0u);
}

TEST(MessageStore, ClearDropsEverythingAndAFullStoreKeepsTheText) {
  MessageStore store;
  std::set<std::string> tokens;
  for (size_t i = 0; i < MessageStore::kMaxHeld; ++i) {
    std::string text = std::to_string(i);
    auto t = store.Put(text);
    ASSERT_TRUE(t);
    tokens.insert(*t);
  }
  // A set drops duplicates, so its full size proves that all 256 tokens differ.
  EXPECT_EQ(tokens.size(), MessageStore::kMaxHeld);
  std::string refused = "kept by its caller";
  EXPECT_EQ(store.Put(refused), std::nullopt);
  EXPECT_EQ(refused, "kept by its caller");
  store.Clear();
  EXPECT_EQ(store.Held(), 0u);
  for (const auto& t : tokens) EXPECT_EQ(store.Take(t), std::nullopt);
  // The refused text goes in now, since clearing freed its place.
  EXPECT_TRUE(store.Put(refused));
}

}  // namespace
}  // namespace nuvra::shell
