/*
 * Passes the page's model and API key calls to the engine and keeps track of running installs. An
 * install enters installs_ under installsMu_, blocks in the engine while its progress goes out as
 * events, and takes its entry out at the end. Cancelling finds the entry from another thread and
 * triggers its context; shutdown does so for all entries before it stops the engine.
 */
#include "internal/bridge/model_service.h"

#include "nuvra-shared/base/text.h"

namespace nuvra::bridge {
namespace {

ai::port::InstallProgress Stage(std::string modelID, std::string stage, std::string message) {
  ai::port::InstallProgress p;
  p.modelId = std::move(modelID);
  p.stage = std::move(stage);
  p.message = std::move(message);
  return p;
}

}  // namespace

void ModelService::emit(const ai::port::InstallProgress& progress) {
  if (events_) EmitValue(*events_, kInstallProgressEvent, progress);
}

Result<std::string> ModelService::ListLocalAIModels() {
  if (!hasEngine()) return MissingComponent<Result<std::string>>();
  return engine_->Chat->ListLocalModelsJSON(Context::Background());
}

Status ModelService::SetAIProviderAPIKey(const std::string& provider, const std::string& key) {
  if (!hasEngine()) return MissingComponent<Status>();
  return engine_->Chat->SetProviderAPIKey(provider, key);
}

Status ModelService::DeleteAIProviderAPIKey(const std::string& provider) {
  if (!hasEngine()) return MissingComponent<Status>();
  return engine_->Chat->DeleteProviderAPIKey(provider);
}

bool ModelService::HasAIProviderAPIKey(const std::string& provider) {
  return hasEngine() && engine_->Chat->HasProviderAPIKey(provider);
}

Status ModelService::InstallLocalAIModel(const std::string& rawModelID) {
  if (!hasEngine()) return MissingComponent<Status>();
  // Trimmed here and in CancelLocalAIModelInstall alike, so " m1 " and "m1" are one install.
  std::string modelID(text::TrimSpace(rawModelID));
  if (modelID.empty()) return Fail(Error("modelID is required"));

  auto [ctx, cancel] = WithCancel(Context::Background());
  auto install = std::make_shared<Install>(Install{cancel});
  {
    // The check and the insert share one lock, so of two simultaneous calls for an id one is
    // refused.
    std::lock_guard lock(installsMu_);
    if (installs_.contains(modelID)) {
      cancel();
      return Fail(Error("ese modelo ya se está descargando", ErrorCode::kUserMessage));
    }
    installs_[modelID] = install;
  }
  // Removes only this install's entry: shutdown may have replaced the map and
  // a newer install of the same model may be running by then.
  auto cleanUp = [&] {
    install->cancel();
    std::lock_guard lock(installsMu_);
    auto it = installs_.find(modelID);
    if (it != installs_.end() && it->second == install) installs_.erase(it);
  };

  // Sent once the entry is in the map, so a cancel answering this event finds the install.
  emit(Stage(modelID, "starting", "Preparando instalación…"));
  Status status = engine_->Chat->InstallModel(ctx, modelID, [this](const ai::port::InstallProgress& p) { emit(p); });
  if (!status) {
    // A cancelled install gets its own stage for the page, yet the caller still receives the error
    // as status.
    if (status.error().IsCanceled()) {
      emit(Stage(modelID, "cancelled", "Descarga pausada. Podrás reanudarla después."));
    } else {
      emit(Stage(modelID, "error", status.error().Message()));
    }
  }
  // After the final event: unless shutdown has cleared the map, a new install of this id is
  // refused until here, so its "starting" cannot overtake this one's ending.
  cleanUp();
  return status;
}

bool ModelService::CancelLocalAIModelInstall(const std::string& rawModelID) {
  std::string modelID(text::TrimSpace(rawModelID));
  std::shared_ptr<Install> install;
  {
    std::lock_guard lock(installsMu_);
    auto it = installs_.find(modelID);
    if (it == installs_.end()) return false;
    // The shared copy keeps the Install alive if it ends and drops its entry before cancel() runs
    // below.
    install = it->second;
  }
  install->cancel();
  return true;
}

Status ModelService::RemoveLocalAIModel(const std::string& modelID) {
  if (!hasEngine()) return MissingComponent<Status>();
  return engine_->Chat->RemoveModel(Context::Background(), modelID);
}

void ModelService::ServiceShutdown() {
  {
    std::lock_guard lock(installsMu_);
    for (auto& [id, install] : installs_) install->cancel();
    installs_.clear();
  }
  // Outside the lock, so that cancelled installs can get through cleanUp while the engine stops.
  if (engine_) engine_->Shutdown();
}

void RegisterModelService(Registry& registry, ModelService* service) {
  registry.Service("ModelService", service)
      .Method("ListLocalAIModels", &ModelService::ListLocalAIModels)
      .Method("SetAIProviderAPIKey", &ModelService::SetAIProviderAPIKey)
      .Method("DeleteAIProviderAPIKey", &ModelService::DeleteAIProviderAPIKey)
      .Method("HasAIProviderAPIKey", &ModelService::HasAIProviderAPIKey)
      .Method("InstallLocalAIModel", &ModelService::InstallLocalAIModel)
      .Method("CancelLocalAIModelInstall", &ModelService::CancelLocalAIModelInstall)
      .Method("RemoveLocalAIModel", &ModelService::RemoveLocalAIModel);
  // Without a service the methods are still bound and answer MissingComponent, but a hook would
  // call through null.
  if (service) registry.OnShutdown([service] { service->ServiceShutdown(); });
}

}  // namespace nuvra::bridge
