// Registry is the application's model access (port::Engine): it discovers the
// models of all providers at once and merges them into one catalog (a call
// that overlaps a discovery in flight waits for its catalog), routes
// each request to the provider that serves it, runs calls under time limits,
// registers streamed calls under stream ids for cancellation, warms models up
// and keeps API keys in the keychain. Safe for concurrent callers; the
// provider list never changes after construction.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/ai/credentials/store.h"
#include "internal/ai/port/port.h"
#include "internal/ai/provider/stream_manager.h"

namespace nuvra::ai::provider {

// The managed local runtime as the registry sees it.
class Runtime {
 public:
  virtual ~Runtime() = default;
  // Lays the managed catalog over the discovered models.
  virtual std::vector<domain::LocalModel> MergeCatalog(std::vector<domain::LocalModel> models) = 0;
  virtual Status Install(const Context& ctx, std::string_view modelID, port::InstallProgressSink progress) = 0;
  virtual Status Remove(const Context& ctx, std::string_view modelID) = 0;
  virtual void Stop() = 0;
};

struct RegistryLimits {
  std::chrono::milliseconds discovery{5000};
  std::chrono::milliseconds chat{150000};
  std::chrono::milliseconds warmup{120000};
  // After the discovery limit, how long to wait for providers to report.
  std::chrono::milliseconds discoveryGrace{250};
  // Discovery tasks alive at once, those left behind by late providers
  // included; a provider whose last task is still running is not asked again.
  size_t maxDiscoveryTasks = 16;
};

class Registry : public port::Engine {
 public:
  Registry(port::Transport transport, std::optional<credentials::Store> store, std::shared_ptr<Runtime> runtime,
           RegistryLimits limits = {});

  // Adds a provider under its ID, after those registered before.
  // Waits for discovery tasks still running.
  ~Registry() override;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  void Register(std::shared_ptr<port::Provider> provider);

  Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) override;
  Status DeleteProviderAPIKey(std::string_view provider) override;
  Result<domain::LocalModelCatalog> Discover(const Context& ctx) override;
  std::string FirecrawlAPIKey() override;
  bool HasProviderAPIKey(std::string_view provider) override;
  Status InstallModel(const Context& ctx, std::string_view modelID, port::InstallProgressSink progress) override;
  Status RemoveModel(const Context& ctx, std::string_view modelID) override;
  Status SetProviderAPIKey(std::string_view provider, std::string_view key) override;
  void Shutdown() override;
  Result<domain::ChatResult> StreamChat(const Context& ctx, const domain::ChatRequest& request,
                                        const port::ChunkSink& sink) override;
  Result<domain::ChatResult> StreamChatWithID(const Context& ctx, std::string_view streamID,
                                              const domain::ChatRequest& request,
                                              const port::ChunkSink& sink) override;
  port::StreamCanceller& Streams() override { return streams_; }
  std::string TavilyAPIKey() override;
  Status Warmup(const Context& ctx, std::string_view provider, std::string_view model) override;

  // The keychain's key for the account, else the trimmed environment variable.
  std::string ProviderAPIKey(std::string_view account, std::string_view envName) const;
  const port::Transport& transport() const { return transport_; }

 private:
  Result<std::shared_ptr<port::Provider>> Route(const Context& ctx, const domain::ChatRequest& request);
  Result<domain::LocalModelCatalog> DiscoverRound(const Context& ctx);
  std::shared_ptr<port::Provider> Find(std::string_view id) const;

  port::Transport transport_;
  StreamManager streams_;
  std::optional<credentials::Store> store_;
  std::shared_ptr<Runtime> runtime_;
  std::vector<std::string> order_;
  std::vector<std::shared_ptr<port::Provider>> providers_;  // in `order_`
  // Discovery tasks, joined once they finished (at the next discovery) or
  // when the registry goes.
  struct DiscoveryTask {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::string provider;
  };
  std::mutex tasksMu_;
  std::vector<DiscoveryTask> tasks_;
  // The round in flight, if any: callers that overlap it share its result
  // rather than find its providers busy.
  struct DiscoveryFlight;
  std::mutex flightMu_;
  std::shared_ptr<DiscoveryFlight> flight_;
  RegistryLimits limits_;
};

}  // namespace nuvra::ai::provider
