// ModelService: the local model catalog, provider API keys and model installs
// and removals, bound to the web interface. At most one install runs per
// (trimmed) model id; its progress goes to the page as
// "ai:model-install-progress". ServiceShutdown cancels running installs and
// stops the engine. Safe for concurrent calls.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/ai/engine.h"
#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::bridge {

inline constexpr std::string_view kInstallProgressEvent = "ai:model-install-progress";

class ModelService {
 public:
  // Without an engine every method answers the cancelled-context error (false
  // for HasAIProviderAPIKey); without `events` installs run without progress events.
  ModelService(Events* events, std::shared_ptr<ai::Engine> engine) : events_(events), engine_(std::move(engine)) {}

  Result<std::string> ListLocalAIModels();
  Status SetAIProviderAPIKey(const std::string& provider, const std::string& key);
  Status DeleteAIProviderAPIKey(const std::string& provider);
  bool HasAIProviderAPIKey(const std::string& provider);
  // Blocks until the install ends.
  Status InstallLocalAIModel(const std::string& modelID);
  // Whether an install was running for the id.
  bool CancelLocalAIModelInstall(const std::string& modelID);
  Status RemoveLocalAIModel(const std::string& modelID);
  // Run once when the application quits.
  void ServiceShutdown();

 private:
  // One accepted install; its identity tells its own entry from a newer one.
  struct Install {
    CancelFunc cancel;
  };

  bool hasEngine() const { return engine_ && engine_->Chat; }
  void emit(const ai::port::InstallProgress& progress);

  Events* events_;
  std::shared_ptr<ai::Engine> engine_;
  std::mutex installsMu_;
  std::map<std::string, std::shared_ptr<Install>> installs_;
};

// Binds the methods under "ModelService" and, for a service, its shutdown hook.
void RegisterModelService(Registry& registry, ModelService* service);

}  // namespace nuvra::bridge
