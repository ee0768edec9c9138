/*
 * Keeps the registered providers, merges their model lists into one catalog and sends chats to the
 * right provider. Concurrent Discover calls share one round, in which DiscoverRound asks the
 * providers on separate threads and waits for a limited time. A chat that names no provider goes
 * through that same discovery to find its model's owner. Register takes no lock, so registration
 * has to be finished before other calls begin.
 */
#include "internal/ai/provider/registry.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "internal/platform/config/env.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider {
namespace {

using domain::LocalModel;

// What the discovery tasks report; shared with tasks that may outlive the call.
struct DiscoveryRound {
  // Guards `slots` and `remaining`, which the tasks write while the round waits.
  std::mutex mu;
  std::condition_variable cv;
  // Slot i belongs to provider i in registration order; a slot still empty when the wait ends
  // means that the provider gave no answer.
  std::vector<std::optional<port::Discovery>> slots;
  // Counts the answers still expected. Providers that are skipped lower it too, or the round would
  // wait for them until its time limit.
  size_t remaining = 0;
};

}  // namespace

// One shared discovery: the leader fills `result` once, and the joined callers wait on `cv` for
// it. They hold it by shared pointer, so it outlives its removal from the registry.
struct Registry::DiscoveryFlight {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<domain::LocalModelCatalog>> result;
};

Registry::Registry(port::Transport transport, std::optional<credentials::Store> store,
                   std::shared_ptr<Runtime> runtime, RegistryLimits limits)
    : transport_(std::move(transport)), store_(std::move(store)), runtime_(std::move(runtime)), limits_(limits) {}

// Waits for discovery threads left over from earlier rounds, however long their providers take.
// The thread body does not itself lock tasksMu_, so holding it during the joins does not block
// them.
Registry::~Registry() {
  std::lock_guard lk(tasksMu_);
  for (auto& t : tasks_) t.thread.join();
}

// Both vectors must grow together, because index i ties an id to its provider. With a repeated id,
// Find returns the one registered first.
void Registry::Register(std::shared_ptr<port::Provider> provider) {
  order_.push_back(provider->ID());
  providers_.push_back(std::move(provider));
}

std::shared_ptr<port::Provider> Registry::Find(std::string_view id) const {
  for (size_t i = 0; i < order_.size(); ++i)
    if (order_[i] == id) return providers_[i];
  return nullptr;
}

// The first caller leads and runs the round on its own thread under its own context; callers
// arriving meanwhile get a copy of that outcome. A joined caller can give up through its own
// context without disturbing the round.
Result<domain::LocalModelCatalog> Registry::Discover(const Context& ctx) {
  std::shared_ptr<DiscoveryFlight> flight;
  bool leader = false;
  {
    std::lock_guard lk(flightMu_);
    if (!flight_) {
      flight_ = std::make_shared<DiscoveryFlight>();
      leader = true;
    }
    flight = flight_;
  }
  if (leader) {
    auto catalog = DiscoverRound(ctx);
    {
      std::lock_guard lk(flightMu_);
      // Cleared before the result is published, so a caller arriving from now on starts a fresh
      // round instead of joining one that has ended.
      flight_.reset();
    }
    {
      std::lock_guard lk(flight->mu);
      flight->result = catalog;
    }
    flight->cv.notify_all();
    return catalog;
  }
  transport_.Log("discovery joins the round in flight");
  // Wakes the wait below when this caller's context ends. Taking the mutex first keeps the
  // notification from falling between the wait's check of its condition and its going to sleep.
  auto wake = ctx.OnDone([flight] {
    std::lock_guard lk(flight->mu);
    flight->cv.notify_all();
  });
  std::unique_lock lk(flight->mu);
  flight->cv.wait(lk, [&] { return flight->result.has_value() || ctx.Done(); });
  // The result is looked at first, so a round that finished wins over a context that ended at the
  // same moment.
  if (flight->result) return *flight->result;
  return Fail(ctx.Err().error());
}

Result<domain::LocalModelCatalog> Registry::DiscoverRound(const Context& ctx) {
  auto [dctx, cancel] = WithTimeout(ctx, limits_.discovery);
  auto round = std::make_shared<DiscoveryRound>();
  round->slots.resize(providers_.size());
  // Set in full before a thread starts, since tasks may finish and count down while others are
  // still being launched.
  round->remaining = providers_.size();
  auto wake = dctx.OnDone([round] {
    std::lock_guard lk(round->mu);
    round->cv.notify_all();
  });
  {
    std::lock_guard tasks(tasksMu_);
    // Reclaim the tasks that ended since the last round.
    std::erase_if(tasks_, [](DiscoveryTask& t) {
      // The flag is the last thing a task sets, so this join does not wait for a provider's work.
      if (!t.done->load()) return false;
      t.thread.join();
      return true;
    });
    for (size_t i = 0; i < providers_.size(); ++i) {
      bool busy = std::any_of(tasks_.begin(), tasks_.end(),
                              [&](const DiscoveryTask& t) { return t.provider == order_[i]; });
      // A provider whose earlier task is still listed is not asked again, so a hanging one holds a
      // single thread however many rounds run. Leftover tasks also count towards the limit.
      if (busy || tasks_.size() >= limits_.maxDiscoveryTasks) {
        std::lock_guard lk(round->mu);
        --round->remaining;  // reported like a provider that did not answer
        continue;
      }
      // A provider that ignores its context cannot hold the catalog past its
      // time limit: the round stops waiting and the task is joined later.
      auto done = std::make_shared<std::atomic<bool>>(false);
      // Everything the thread uses is captured by value, because it may still be running after
      // this function has returned.
      std::thread thread([round, provider = providers_[i], dctx = dctx, i, done] {
        auto found = provider->Discover(dctx);
        {
          std::lock_guard lk(round->mu);
          round->slots[i] = std::move(found);
          --round->remaining;
          round->cv.notify_all();
        }
        done->store(true);
      });
      tasks_.push_back({std::move(thread), std::move(done), order_[i]});
    }
  }
  std::vector<std::optional<port::Discovery>> results;
  {
    std::unique_lock lk(round->mu);
    round->cv.wait(lk, [&] { return round->remaining == 0 || dctx.Done(); });
    // After the time limit, providers that heed their context get a short grace period to hand in
    // their own answer or error instead of the generic one.
    if (round->remaining > 0)
      round->cv.wait_for(lk, limits_.discoveryGrace, [&] { return round->remaining == 0; });
    // Copied under the lock rather than moved, since late tasks may still write to their slots in
    // the shared round.
    results = round->slots;
  }
  wake.Reset();
  // Has to be read before cancel(), which would otherwise become the reported reason. If the
  // context is still good, as when a provider was merely skipped, the deadline error stands in.
  Error late = dctx.Err() ? Error::DeadlineExceeded() : dctx.Err().error();
  cancel();

  domain::LocalModelCatalog catalog;
  std::vector<LocalModel> merged;
  std::map<std::string, size_t> byKey;
  // Going by registration order rather than by who answered first keeps the provider list and the
  // merging of duplicates repeatable.
  for (size_t i = 0; i < providers_.size(); ++i) {
    if (!results[i]) {
      domain::LocalModelProvider record;
      record.id = order_[i];
      record.name = order_[i];
      record.state = domain::kStateError;
      record.source = "missing";
      record.SetError(late);
      catalog.providers.push_back(std::move(record));
      continue;
    }
    catalog.providers.push_back(results[i]->provider);
    for (auto& model : results[i]->models) {
      std::string key = domain::NormalizeProviderModelKey(model.provider, {model.id, model.name});
      if (key.empty()) continue;
      // The map holds positions, not pointers, because `merged` may reallocate as it grows. A
      // duplicate is merged into the entry already there and keeps its position.
      if (auto it = byKey.find(key); it != byKey.end()) {
        merged[it->second] = domain::MergeLocalModel(merged[it->second], model);
      } else {
        byKey.emplace(key, merged.size());
        merged.push_back(std::move(model));
      }
    }
  }
  // Comes before the sort, so whatever the runtime adds is ordered along with the rest.
  if (runtime_) merged = runtime_->MergeCatalog(std::move(merged));
  // Ready models come first, then order is by provider and by name without regard to case. Ties
  // keep their order from the merge.
  std::stable_sort(merged.begin(), merged.end(), [](const LocalModel& a, const LocalModel& b) {
    if (a.ready != b.ready) return a.ready;
    if (a.provider != b.provider) return a.provider < b.provider;
    return text::ToLower(a.name) < text::ToLower(b.name);
  });
  bool anyReady = std::any_of(catalog.providers.begin(), catalog.providers.end(),
                              [](const auto& p) { return p.state == domain::kStateReady; });
  // One ready provider is enough for "ready", even if it lists no models. "partial" means that
  // there are models but no provider is in the ready state.
  catalog.status = anyReady ? "ready" : (!merged.empty() ? "partial" : "unavailable");
  if (auto suggested = domain::ChooseSuggestedModel(merged)) {
    catalog.suggestedModelId = suggested->id;
    catalog.suggestedModelName = suggested->name;
  }
  catalog.models = std::move(merged);
  return catalog;
}

// A named provider is looked up directly and costs no discovery. Without one, the first catalog
// entry matching the model decides, and the sort order puts ready models ahead.
Result<std::shared_ptr<port::Provider>> Registry::Route(const Context& ctx, const domain::ChatRequest& request) {
  std::string id = domain::NormalizeProvider(request.provider);
  if (id.empty()) {
    auto catalog = Discover(ctx);
    if (catalog) {
      for (const auto& m : catalog->models) {
        if (domain::SameModelKey(m.id, request.model)) {
          id = domain::NormalizeProvider(m.provider);
          break;
        }
      }
    }
  }
  auto provider = Find(id);
  if (!provider) return Failf("local AI provider {} is not available", text::Quote(request.provider));
  return provider;
}

Result<domain::ChatResult> Registry::Chat(const Context& ctx, const domain::ChatRequest& request) {
  auto [cctx, cancel] = WithTimeout(ctx, limits_.chat);
  // Cancels the context on each way out, including the early returns, so the timeout does not
  // linger after the call.
  struct Ender {
    CancelFunc f;
    ~Ender() { f(); }
  } ender{cancel};
  if (request.IsEmpty()) return Fail(Error("local AI chat request has no messages"));
  // Routing runs under the chat's time limit, so a discovery made here uses up part of it.
  NUVRA_TRY(auto provider, Route(cctx, request));
  transport_.Log("chat request provider={} model={} messages={}", text::Quote(provider->ID()),
                 text::Quote(request.model), request.messages.size());
  return provider->Chat(cctx, request);
}

Result<domain::ChatResult> Registry::StreamChat(const Context& ctx, const domain::ChatRequest& request,
                                                const port::ChunkSink& sink) {
  return StreamChatWithID(ctx, "", request, sink);
}

Result<domain::ChatResult> Registry::StreamChatWithID(const Context& ctx, std::string_view streamID,
                                                      const domain::ChatRequest& request,
                                                      const port::ChunkSink& sink) {
  // With an id the call runs until it returns or is cancelled by that id.
  auto [sctx, release] = !streamID.empty() ? streams_.Register(ctx, streamID) : [&] {
    auto [tctx, cancel] = WithTimeout(ctx, limits_.chat);
    return std::pair<Context, std::function<void()>>(tctx, cancel);
  }();
  struct Ender {
    std::function<void()> f;
    ~Ender() { f(); }
  } ender{release};
  if (request.IsEmpty()) return Fail(Error("local AI stream request has no messages"));
  NUVRA_TRY(auto provider, Route(sctx, request));
  transport_.Log("stream request provider={} model={} streamID={} messages={}", text::Quote(provider->ID()),
                 text::Quote(request.model), text::Quote(streamID), request.messages.size());
  return provider->Stream(sctx, request, sink);
}

Status Registry::Warmup(const Context& ctx, std::string_view provider, std::string_view model) {
  auto [wctx, cancel] = WithTimeout(ctx, limits_.warmup);
  struct Ender {
    CancelFunc f;
    ~Ender() { f(); }
  } ender{cancel};
  std::string id = domain::NormalizeProvider(provider);
  if (id.empty() || text::IsBlank(model)) return Fail(Error("warmup requires provider and model"));
  auto p = Find(id);
  if (!p) return Failf("warmup unsupported provider {}", text::Quote(id));
  transport_.Log("warmup start provider={} model={}", id, model);
  // Warming up is optional for a provider: one that does not implement port::Warmer counts as a
  // success, not as a failure.
  if (auto* warmer = dynamic_cast<port::Warmer*>(p.get())) return warmer->Warmup(wctx, model);
  transport_.Log("warmup provider={} model={} no-op", id, model);
  return Ok();
}

// A stored key wins over the environment. No store, a failed read and an empty stored key all fall
// through to the variable.
std::string Registry::ProviderAPIKey(std::string_view account, std::string_view envName) const {
  if (store_) {
    if (auto key = store_->Get(account); key && !key->empty()) return *key;
  }
  return platform::config::Env(envName);
}

Status Registry::SetProviderAPIKey(std::string_view provider, std::string_view key) {
  if (!store_) return Fail(Error("credential store is not configured"));
  return store_->Set(provider, key);
}

Status Registry::DeleteProviderAPIKey(std::string_view provider) {
  if (!store_) return Fail(Error("credential store is not configured"));
  return store_->Delete(provider);
}

// Looks at the store alone, so a key set through the environment gives false here although
// ProviderAPIKey would find it.
bool Registry::HasProviderAPIKey(std::string_view provider) {
  if (!store_) return false;
  auto key = store_->Get(provider);
  return key && !key->empty();
}

std::string Registry::FirecrawlAPIKey() { return ProviderAPIKey("firecrawl", "FIRECRAWL_API_KEY"); }
std::string Registry::TavilyAPIKey() { return ProviderAPIKey("tavily", "TAVILY_API_KEY"); }

Status Registry::InstallModel(const Context& ctx, std::string_view modelID, port::InstallProgressSink progress) {
  if (!runtime_) return Fail(Error("el runtime administrado de Nuvra no está configurado", ErrorCode::kUserMessage));
  return runtime_->Install(ctx, modelID, std::move(progress));
}

Status Registry::RemoveModel(const Context& ctx, std::string_view modelID) {
  if (!runtime_) return Fail(Error("el runtime administrado de Nuvra no está configurado", ErrorCode::kUserMessage));
  return runtime_->Remove(ctx, modelID);
}

// Stops the managed runtime, if there is one; discovery threads are left for later rounds or the
// destructor to join.
void Registry::Shutdown() {
  if (runtime_) runtime_->Stop();
}

}  // namespace nuvra::ai::provider
