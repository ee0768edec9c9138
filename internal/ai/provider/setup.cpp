/*
 * Wires the registry to the machine: it fills in the keychain and runtime manager when the setup
 * has none, builds separate HTTP clients for discovery and chat, and registers the providers. One
 * manager serves both the registry's runtime and the managed provider, so installs and chats act
 * on the same state.
 */
#include "internal/ai/provider/setup.h"

#include <chrono>

#include "internal/ai/credentials/store.h"
#include "internal/ai/provider/managed/provider.h"
#include "internal/ai/provider/openaicompat/provider.h"
#include "internal/ai/provider/openaicompat/endpoint.h"
#include "internal/platform/http/client.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::ai::provider {
namespace {

namespace http = platform::http;
using namespace std::chrono_literals;

class ManagerRuntime : public Runtime {
 public:
  explicit ManagerRuntime(std::shared_ptr<runtime::Manager> m) : m_(std::move(m)) {}
  // The manager edits the list in place, so the by-value parameter serves as the working copy and
  // is returned.
  std::vector<domain::LocalModel> MergeCatalog(std::vector<domain::LocalModel> models) override {
    m_->MergeCatalog(models);
    return models;
  }
  Status Install(const Context& ctx, std::string_view modelID, port::InstallProgressSink progress) override {
    return m_->Install(ctx, modelID, progress);
  }
  Status Remove(const Context& ctx, std::string_view modelID) override { return m_->Remove(ctx, modelID); }
  void Stop() override { m_->Stop(); }

 private:
  std::shared_ptr<runtime::Manager> m_;
};

}  // namespace

std::shared_ptr<Runtime> ManagedRuntime(std::shared_ptr<runtime::Manager> manager) {
  return std::make_shared<ManagerRuntime>(std::move(manager));
}

std::unique_ptr<Registry> NewRegistry(RegistrySetup setup) {
  auto keychain = setup.keychain ? setup.keychain : platform::keychain::NewSecretService();
  auto manager = setup.runtime ? setup.runtime : runtime::New();
  // The chat client's 180 s exceed the registry's default chat limit of 150 s, so the registry's
  // limit is reached first.
  port::Transport transport{
      .discovery = std::make_shared<http::Client>(http::ClientOptions{.timeout = 5s}),
      .chat = std::make_shared<http::Client>(http::ClientOptions{.timeout = 180s}),
      .keepAlive = "10m",
      .logf = [](std::string_view line) { log::Printf("[ai] {}", line); },
  };
  auto registry = std::make_unique<Registry>(transport, credentials::Store(std::string(credentials::kService), keychain),
                                             ManagedRuntime(manager));
  // The key functions below need the registry itself. Its address stays the same when the
  // unique_ptr is handed to the caller.
  Registry* r = registry.get();

  registry->Register(std::make_shared<managed::Provider>(manager, transport));
  registry->Register(std::make_shared<ollama::Provider>(transport, setup.ollama));
  registry->Register(std::make_shared<lmstudio::Provider>(transport, setup.lmstudio));
  const std::pair<const char*, const char*> clouds[] = {
      {"openai", "OPENAI_API_KEY"}, {"deepseek", "DEEPSEEK_API_KEY"}, {"opencode-go", "OPENCODE_GO_API_KEY"}};
  // The id is both the provider and the keychain account: "openai" is looked up there first, then
  // in OPENAI_API_KEY. An id added here must be one CloudSpec knows, since its result is used
  // directly.
  for (auto [id, env] : clouds) {
    // The key is read at every request, so a newly saved key takes effect at once.
    auto spec = openaicompat::CloudSpec(id, [r, id, env] { return r->ProviderAPIKey(id, env); });
    registry->Register(std::make_shared<openaicompat::Provider>(std::move(*spec), transport));
  }
  return registry;
}

}  // namespace nuvra::ai::provider
