/*
 * Checks the method id hash and the compiled-in method table against values worked out separately.
 * Each table id is recomputed by ReferenceFnv over a name prefix spelled out here, so a change to
 * the hash, the package path or an entry's name fails the test. The registry test then gives
 * CheckRegistryAgainstTable one full registry and one with a method left out and another added.
 */
#include "internal/bridge/method_id.h"

#include <gtest/gtest.h>

#include <set>

#include "internal/bridge/method_table.h"
#include "internal/bridge/registry.h"

namespace nuvra::bridge {
namespace {

// Written apart from the code under test: 64-bit arithmetic, reduced by hand.
uint32_t ReferenceFnv(const std::string& text) {
  uint64_t h = 2166136261ull;
  for (unsigned char c : text) {
    h ^= c;
    // h stays below 2^32 and the prime below 2^25, so the product fits in 64 bits before it is
    // reduced.
    h = (h * 16777619ull) % 4294967296ull;
  }
  return static_cast<uint32_t>(h);
}

TEST(MethodID, KnownValues) {
  EXPECT_EQ(MethodID("DocumentService", "SaveNativeDocument"), 3432067694u);
  EXPECT_EQ(QualifiedMethodName("DocumentService", "SaveNativeDocument"),
            "Nuvra/internal/bridge.DocumentService.SaveNativeDocument");
  // FNV-1a's published test vectors.
  EXPECT_EQ(Fnv1a32(""), 0x811c9dc5u);
  // One round: 0x811c9dc5 ^ 0x61 is 0x811c9da4, which times 16777619, kept to 32 bits, gives
  // 0xe40c292c.
  EXPECT_EQ(Fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(Fnv1a32("foobar"), 0xbf9cf968u);
}

TEST(MethodTable, IdsMatchAnIndependentComputation) {
  const auto& table = MethodTable();
  ASSERT_EQ(table.size(), 66u);
  std::set<uint32_t> ids;
  std::set<std::string> services;
  for (const auto& e : table) {
    std::string qualified = "Nuvra/internal/bridge." + e.service + "." + e.method;
    EXPECT_EQ(e.id, ReferenceFnv(qualified)) << qualified;
    EXPECT_EQ(MethodID(e.service, e.method), e.id) << qualified;
    // A set keeps equal ids once, so a collision makes it smaller than the table.
    ids.insert(e.id);
    services.insert(e.service);
  }
  EXPECT_EQ(ids.size(), table.size()) << "ids collide";
  EXPECT_EQ(services, (std::set<std::string>{"DocumentService", "AIService", "ModelService", "AccountService",
                                             "SystemService"}));
}

TEST(MethodTable, RegistryCheck) {
  Registry complete;
  for (const auto& e : MethodTable()) complete.Add(e.service, e.method, [](json::Value&) { return Reply::Nothing(); });
  EXPECT_TRUE(CheckRegistryAgainstTable(complete).has_value());

  Registry partial;
  bool first = true;
  for (const auto& e : MethodTable()) {
    // Leaves out the table's first entry, which the message expected below takes to be
    // DocumentService.SaveDocument.
    if (first) {
      first = false;
      continue;
    }
    partial.Add(e.service, e.method, [](json::Value&) { return Reply::Nothing(); });
  }
  partial.Add("DocumentService", "SaveEverything", [](json::Value&) { return Reply::Nothing(); });
  auto st = CheckRegistryAgainstTable(partial);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Message().find("not registered: DocumentService.SaveDocument"), std::string::npos);
  EXPECT_NE(st.error().Message().find("not in the method table: DocumentService.SaveEverything"), std::string::npos);
}

}  // namespace
}  // namespace nuvra::bridge
