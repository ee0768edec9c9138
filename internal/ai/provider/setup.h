// The application's provider registry: its transport, keychain store,
// managed runtime and the six providers in their order ("nuvra", "ollama",
// "lmstudio", "openai", "deepseek", "opencode-go"). Built once at start-up
// by the AI engine; lives until the process ends.
#pragma once

#include <memory>

#include "internal/ai/provider/lmstudio/provider.h"
#include "internal/ai/provider/ollama/provider.h"
#include "internal/ai/provider/registry.h"
#include "internal/ai/runtime/manager.h"
#include "internal/platform/keychain/keychain.h"

namespace nuvra::ai::provider {

// What the application takes from the machine; tests replace it.
struct RegistrySetup {
  std::shared_ptr<platform::keychain::Keychain> keychain;  // absent: the desktop's Secret Service
  std::shared_ptr<runtime::Manager> runtime;               // absent: runtime::New()
  ollama::Endpoints ollama;
  lmstudio::Endpoints lmstudio;
};

// Construction cannot fail. Install, removal and shutdown reach the runtime
// unchanged; discovery lays the managed catalog over the found models.
std::unique_ptr<Registry> NewRegistry(RegistrySetup setup = {});

// The runtime Manager as the registry's Runtime.
std::shared_ptr<Runtime> ManagedRuntime(std::shared_ptr<runtime::Manager> manager);

}  // namespace nuvra::ai::provider
