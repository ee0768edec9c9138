#include "internal/platform/keychain/keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nuvra::platform::keychain {
namespace {

// The same contract for the fake and the real keychain.
void ExerciseKeychain(Keychain& k, const std::string& service) {
  auto missing = k.Get(service, "openai");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kNotFoundTag)) << missing.error().Message();

  ASSERT_TRUE(k.Set(service, "openai", "sk-one"));
  ASSERT_TRUE(k.Set(service, "tavily", "tv-1"));
  EXPECT_EQ(*k.Get(service, "openai"), "sk-one");
  ASSERT_TRUE(k.Set(service, "openai", "sk-two ünïcode"));
  EXPECT_EQ(*k.Get(service, "openai"), "sk-two ünïcode");
  EXPECT_FALSE(k.Get(service + ".other", "openai"));

  ASSERT_TRUE(k.Delete(service, "openai"));
  EXPECT_TRUE(k.Get(service, "openai").error().Is(kNotFoundTag));
  auto again = k.Delete(service, "openai");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().Is(kNotFoundTag));
  EXPECT_EQ(*k.Get(service, "tavily"), "tv-1");
  ASSERT_TRUE(k.Delete(service, "tavily"));
}

TEST(MemoryKeychainTest, KeepsItemsBySeviceAndAccount) {
  MemoryKeychain k;
  ExerciseKeychain(k, "com.brivenco.nuvra.test");
  k.FailWith(Error("keyring locked"));
  auto r = k.Get("s", "a");
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().Is(kNotFoundTag));
}

// Runs inside the session bus that run_secret_service_test.sh sets up (the
// ctest entry keychain_secret_service), never against the user's own keyring.
TEST(SecretServiceTest, StoresReadsAndDeletes) {
  if (!std::getenv("NUVRA_SECRET_SERVICE_TEST")) GTEST_SKIP() << "runs through keychain_secret_service";
  auto k = NewSecretService();
  ExerciseKeychain(*k, "com.brivenco.nuvra.test");
}

}  // namespace
}  // namespace nuvra::platform::keychain
