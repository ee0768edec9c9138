/*
 * Builds the registry as the application does and checks the wiring: provider order, keys reaching
 * cloud requests, and calls reaching the runtime manager. Each test starts from an environment
 * without keys, local servers or tools, then adds only what it needs.
 */
#include "internal/ai/provider/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/ai/runtime/test_util.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::ai::provider {
namespace {

using namespace std::chrono_literals;
using runtime::testutil::FreePort;

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys or paths set on the developer's machine would otherwise change provider states and the
    // runtime the tests find.
    for (const char* v : {"NUVRA_LLAMA_SERVER_PATH", "OPENAI_API_KEY", "DEEPSEEK_API_KEY", "OPENCODE_GO_API_KEY",
                          "OPENAI_BASE_URL", "LM_API_TOKEN"})
      ::unsetenv(v);
    // Nothing answers at these addresses; the lms tool is not found.
    ::setenv("PATH", "/nonexistent", 1);
    std::string closed = fmt::format("http://127.0.0.1:{}", FreePort());
    rt_ = std::make_shared<runtime::Manager>(runtime::ManagerOptions{
        .root = dir_.path(), .port = FreePort(), .platformBaseURL = closed, .healthTimeout = 30s,
        .healthInterval = 10ms});
    setup_.keychain = keychain_;
    setup_.runtime = rt_;
    setup_.ollama = {.models = closed + "/api/tags", .chat = closed + "/api/chat", .warmup = closed + "/api/generate"};
    setup_.lmstudio = {.discoveryModels = closed + "/v1/models", .warmupModels = closed + "/v1/models",
                       .chat = closed + "/v1/chat/completions", .streamBase = closed};
  }
  // The environment belongs to the whole process, so later tests would inherit the changed PATH.
  void TearDown() override { ::setenv("PATH", path_.c_str(), 1); }

  // Read at construction, before SetUp replaces PATH. The check is needed because a std::string
  // must not be built from the null that getenv returns for an unset variable.
  std::string path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Declared before the manager so that the directory outlives it.
  runtime::testutil::TempDir dir_;
  std::shared_ptr<platform::keychain::MemoryKeychain> keychain_ = std::make_shared<platform::keychain::MemoryKeychain>();
  std::shared_ptr<runtime::Manager> rt_;
  RegistrySetup setup_;
};

TEST_F(SetupTest, SixProvidersInOrderAndTheManagedCatalogWhenNothingAnswers) {
  auto registry = NewRegistry(setup_);
  auto catalog = registry->Discover(Context::Background());
  ASSERT_TRUE(catalog);
  std::vector<std::string> ids;
  for (const auto& p : catalog->providers) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"nuvra", "ollama", "lmstudio", "openai", "deepseek", "opencode-go"}));
  EXPECT_EQ(catalog->providers[0].state, "notInstalled");
  // The managed catalog adds three models that are not installed, which makes the status "partial"
  // although no server answers.
  EXPECT_EQ(catalog->status, "partial");
  ASSERT_EQ(catalog->models.size(), 3u);
  for (const auto& m : catalog->models) {
    EXPECT_EQ(m.provider, "nuvra");
    EXPECT_EQ(m.state, "notInstalled");
  }
  EXPECT_EQ(registry->transport().keepAlive, "10m");
}

TEST_F(SetupTest, CloudKeysComeFromTheKeychainAtEveryRequest) {
  testing::LoopbackServer openai;
  // Written by the server's handler during discovery and read after Discover has returned.
  std::string seen;
  openai.server().Get("/v1/models", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.get_header_value("Authorization");
    res.set_content(R"({"data":[{"id":"gpt-test"}]})", "application/json");
  });
  openai.Start();
  ::setenv("OPENAI_BASE_URL", openai.Url().c_str(), 1);
  auto registry = NewRegistry(setup_);
  // Saved after the registry was built, so the header below proves that the key is looked up at
  // request time. It also arrives trimmed.
  ASSERT_TRUE(registry->SetProviderAPIKey("openai", " sk-test "));
  auto catalog = registry->Discover(Context::Background());
  ASSERT_TRUE(catalog);
  EXPECT_EQ(seen, "Bearer sk-test");
  // Index 3 is "openai" in registration order.
  EXPECT_EQ(catalog->providers[3].state, "ready");
  ::unsetenv("OPENAI_BASE_URL");
}

TEST_F(SetupTest, InstallRemoveAndShutdownReachTheRuntime) {
  auto registry = NewRegistry(setup_);
  auto st = registry->InstallModel(Context::Background(), "nuvra-writer-v1", {});
  ASSERT_FALSE(st);
  // The manager's own message arrives without a prefix from the registry.
  EXPECT_EQ(st.error().Message(), "Nuvra Writer todavía no está disponible");
  EXPECT_EQ(registry->RemoveModel(Context::Background(), "nuvra-lite-v1").error().Message(),
            "el modelo Nuvra Lite no está instalado en Nuvra");

  runtime::testutil::WriteFakeServer(dir_ / "bin/llama-server", {});
  runtime::testutil::WriteFile(rt_->ModelPath("nuvra-lite-v1"), "GGUF");
  domain::ChatRequest req;
  req.provider = "nuvra";
  req.model = "nuvra-lite-v1";
  req.messages.push_back({.role = "user", .content = "hola"});
  auto r = registry->Chat(Context::Background(), req);
  ASSERT_TRUE(r) << r.error().Message();
  registry->Shutdown();
  // Shutdown stops the serving process but leaves the registry usable, as the next chat shows.
  EXPECT_EQ(rt_->ServingModel(), "");
  r = registry->Chat(Context::Background(), req);  // starts the server again
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(rt_->ServingModel(), "nuvra-lite-v1");
}

}  // namespace
}  // namespace nuvra::ai::provider
