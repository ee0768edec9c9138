/*
 * Tests the registry through fake providers and, in two cases, through the real OpenAI-compatible
 * provider and HTTP client against a loopback server. Fixture builds a registry over an in-memory
 * keychain without a managed runtime, registers the given providers in order and collects log
 * lines. FakeProvider answers with what the test configured and records what reached it; its flags
 * make a call wait for cancellation or hang in discovery. Blocking calls run on their own threads,
 * and the tests join those threads before they read results written there. StreamManager is also
 * tested directly.
 */
#include "internal/ai/provider/registry.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "internal/ai/provider/openaicompat/provider.h"
#include "internal/platform/http/client.h"
#include "internal/platform/keychain/keychain.h"
#include "internal/testing/loopback_server.h"
#include "internal/testing/step_clock.h"

namespace nuvra::ai::provider {
namespace {

using namespace std::chrono_literals;
using domain::ChatRequest;
using domain::LocalModel;

LocalModel Model(std::string provider, std::string id, bool ready, std::string name = "") {
  LocalModel m;
  m.provider = std::move(provider);
  m.id = std::move(id);
  // Falls back to m.id rather than the parameter, which has already been moved from.
  m.name = name.empty() ? m.id : std::move(name);
  m.ready = ready;
  // Readiness decides both the installed flag and the state, so this helper cannot make a model
  // that is installed but not ready.
  m.installed = ready;
  m.state = ready ? "ready" : "notInstalled";
  return m;
}

// A provider whose answers the test sets; records what reached it.
class FakeProvider : public port::Provider {
 public:
  FakeProvider(std::string id, std::string state, std::vector<LocalModel> models)
      : id_(std::move(id)), state_(std::move(state)), models_(std::move(models)) {}

  // Returns an answer at once, or with waitForCancel blocks until the context ends and returns its
  // error wrapped with the provider id.
  Result<domain::ChatResult> Chat(const Context& ctx, const ChatRequest& request) override {
    chats++;
    // Kept as received, before any normalization, so that a test can tell whether the registry
    // rewrote the provider name.
    lastProvider = request.provider;
    if (waitForCancel) {
      ctx.Wait();
      return Fail(Wrapf(std::move(ctx.Err()).error(), "{} http error", id_));
    }
    return domain::ChatResult{.provider = id_, .model = request.model, .content = "ok"};
  }
  // The result is rebuilt from the stored fields on each call, so repeated rounds see the same
  // state and models. The id doubles as the display name.
  port::Discovery Discover(const Context& ctx) override {
    // Ignores the context and hangs until the test lets it go.
    while (hangUntilReleased && !released) std::this_thread::sleep_for(1ms);
    (void)ctx;
    port::Discovery d;
    d.provider.id = id_;
    d.provider.name = id_;
    d.provider.state = state_;
    d.models = models_;
    return d;
  }
  std::string ID() const override { return id_; }
  Result<domain::ChatResult> Stream(const Context& ctx, const ChatRequest& request,
                                    const port::ChunkSink& sink) override {
    streams++;
    // The sink may be null, as when StreamChat is called with nullptr. The single chunk goes out
    // before any waiting, so a cancelled stream has still delivered exactly one "d".
    if (sink) NUVRA_CHECK(sink(port::StreamChunk{.provider = id_, .model = request.model, .content = "d"}));
    if (waitForCancel) {
      // Set after the chunk was handed over: a test that sees it knows that the call reached the
      // provider and that the sink has run.
      started = true;
      ctx.Wait();
      // The wrap keeps the cause recognizable: the tests still find IsCanceled or
      // IsDeadlineExceeded on the error the registry returns.
      return Fail(Wrapf(std::move(ctx.Err()).error(), "{} stream read", id_));
    }
    return domain::ChatResult{.provider = id_, .model = request.model, .content = "d"};
  }

  // Atomic because discovery and streams reach the provider from other threads. The plain flags
  // below are set before the registry is built and not changed afterwards.
  std::atomic<int> chats{0}, streams{0};
  std::atomic<bool> started{false};
  std::string lastProvider;
  bool waitForCancel = false;
  bool hangUntilReleased = false;
  std::atomic<bool> released{false};

 private:
  std::string id_, state_;
  std::vector<LocalModel> models_;
};

// Adds the port::Warmer interface that FakeProvider lacks, so the warmup test can compare a
// provider that supports warming with one that does not.
class WarmProvider : public FakeProvider, public port::Warmer {
 public:
  using FakeProvider::FakeProvider;
  Status Warmup(const Context&, std::string_view model) override {
    warmed = std::string(model);
    return Ok();
  }
  std::string warmed;
};

// The log function captures this, so a Fixture must stay where it was built. Members are destroyed
// in reverse order: the registry goes first and joins its discovery tasks while the logs and the
// keychain still exist.
struct Fixture {
  std::vector<std::string> logs;
  std::shared_ptr<platform::keychain::MemoryKeychain> keychain = std::make_shared<platform::keychain::MemoryKeychain>();
  std::unique_ptr<Registry> registry;

  explicit Fixture(std::vector<std::shared_ptr<port::Provider>> providers, RegistryLimits limits = {}) {
    port::Transport t;
    t.logf = [this](std::string_view l) { logs.emplace_back(l); };
    registry = std::make_unique<Registry>(t, credentials::Store(std::string(credentials::kService), keychain), nullptr,
                                          limits);
    // Registration order matters: the tests index the catalog's providers by it.
    for (auto& p : providers) registry->Register(p);
  }
};

// Builds the smallest request that passes the check for messages. An empty provider leaves the
// choice to the registry, which then looks for the model.
ChatRequest Ask(std::string provider, std::string model) {
  return ChatRequest{.provider = std::move(provider), .model = std::move(model),
                     .messages = {{.role = "user", .content = "q"}}};
}

// With no models at all the status is "unavailable", whether the providers report "unavailable" or
// "error". One model that is not ready is enough for "partial".
TEST(RegistryDiscoverTest, StatusFollowsProvidersAndModels) {
  Fixture none({std::make_shared<FakeProvider>("ollama", "unavailable", std::vector<LocalModel>{}),
                std::make_shared<FakeProvider>("lmstudio", "error", std::vector<LocalModel>{})});
  auto c = none.registry->Discover(Context::Background());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->status, "unavailable");
  ASSERT_EQ(c->providers.size(), 2u);
  EXPECT_EQ(c->providers[0].id, "ollama");
  EXPECT_EQ(c->providers[1].id, "lmstudio");
  // Pins the serialized form: an empty model list is written as [] and false flags and the empty
  // source are kept, while no error or suggested model key appears.
  EXPECT_EQ(*json::Marshal(*c), R"({"status":"unavailable","providers":[{"id":"ollama","name":"ollama","state":)"
                                R"("unavailable","available":false,"source":""},{"id":"lmstudio","name":"lmstudio",)"
                                R"("state":"error","available":false,"source":""}],"models":[]})");

  // The provider itself is still unavailable here, so it is the listed model alone that lifts the
  // status.
  Fixture partial({std::make_shared<FakeProvider>("ollama", "unavailable",
                                                  std::vector<LocalModel>{Model("ollama", "m", false)})});
  EXPECT_EQ(partial.registry->Discover(Context::Background())->status, "partial");
}

// Five listed models become three: the second "beta" is dropped as a duplicate and the model
// without an id is left out. Readiness outranks name and registration order, so "a-model" comes
// last although its provider was registered first.
TEST(RegistryDiscoverTest, MergesAndSortsReadyFirst) {
  Fixture f({std::make_shared<FakeProvider>("lmstudio", "unavailable",
                                            std::vector<LocalModel>{Model("lmstudio", "a-model", false)}),
             std::make_shared<FakeProvider>(
                 "openai", "ready",
                 std::vector<LocalModel>{Model("openai", "zeta", true, "Zeta"), Model("openai", "beta", true, "beta"),
                                         Model("openai", "beta", true, "beta"), Model("openai", "", false, "")})});
  auto c = f.registry->Discover(Context::Background());
  ASSERT_TRUE(c);
  // One provider with ready models makes the whole catalog ready, even though the other is
  // unavailable.
  EXPECT_EQ(c->status, "ready");
  std::vector<std::string> ids;
  for (const auto& m : c->models) ids.push_back(m.provider + "/" + m.id);
  // Comparing the names byte by byte would put "Zeta" before "beta", because capitals sort first;
  // the expected order rules that out.
  EXPECT_EQ(ids, (std::vector<std::string>{"openai/beta", "openai/zeta", "lmstudio/a-model"}));
  EXPECT_FALSE(c->suggestedModelId.empty());
}

// The round may take about 1000 ms plus 50 ms of grace. The slow provider then still gets its
// entry, in its registered place, with an error and no models, while the quick one contributes its
// model.
TEST(RegistryDiscoverTest, ReturnsWithinItsBudgetWhenAProviderHangs) {
  auto slow = std::make_shared<FakeProvider>("ollama", "ready", std::vector<LocalModel>{Model("ollama", "x", true)});
  slow->hangUntilReleased = true;
  auto quick = std::make_shared<FakeProvider>("openai", "ready", std::vector<LocalModel>{Model("openai", "y", true)});
  Fixture f({slow, quick}, RegistryLimits{.discovery = 1000ms, .discoveryGrace = 50ms});
  // Returning at all shows it: the slow provider hangs until after the call.
  auto c = f.registry->Discover(Context::Background());
  // Must happen before the fixture goes out of scope: the registry's destructor waits for the
  // discovery task, which would otherwise loop forever.
  slow->released = true;
  ASSERT_EQ(c->providers.size(), 2u);
  EXPECT_EQ(c->providers[0].id, "ollama");
  EXPECT_EQ(c->providers[0].state, "error");
  // This text comes from the registry's side of the call, since the provider has not answered and
  // knows nothing of the deadline.
  EXPECT_EQ(c->providers[0].error, "context deadline exceeded");
  ASSERT_EQ(c->models.size(), 1u);
  EXPECT_EQ(c->models[0].id, "y");
}

// Answers only once the test lets it, whatever its context says.
class StuckProvider : public FakeProvider {
 public:
  StuckProvider() : FakeProvider("ollama", "ready", {}) {}
  // Counts the call before blocking and the finish after release, so the two counters differ while
  // a task is stuck. The base Discover then returns at once, because hangUntilReleased stays
  // false.
  port::Discovery Discover(const Context& ctx) override {
    calls++;
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return released; });
    finished++;
    return FakeProvider::Discover(ctx);
  }
  void Release() {
    // The flag changes under the mutex so that a waiter cannot check it, miss the notification and
    // then sleep for good.
    std::lock_guard lk(mu);
    released = true;
    cv.notify_all();
  }
  std::atomic<int> calls{0}, finished{0};
  std::mutex mu;
  std::condition_variable cv;
  // Hides the atomic flag of the same name in FakeProvider; the wait above reads this one, which
  // mu guards.
  bool released = false;
};

// The first round leaves a task behind, and rounds two and three find it running: they report the
// provider as "error" without starting another.
TEST(RegistryDiscoverTest, ALateProviderIsAskedOnceAndItsTaskJoined) {
  auto stuck = std::make_shared<StuckProvider>();
  {
    // The inner scope ends the registry before the counters are read.
    Fixture f({stuck}, RegistryLimits{.discovery = 1ms, .discoveryGrace = 1ms});
    for (int round = 0; round < 3; ++round) {
      auto c = f.registry->Discover(Context::Background());
      ASSERT_TRUE(c);
      EXPECT_EQ(c->providers[0].state, "error");
    }
    // Needed before the closing brace, where the registry joins the task; a provider still stuck
    // there would block the test.
    stuck->Release();
  }
  // Read once the registry is gone: its task may start late, but it was joined.
  EXPECT_EQ(stuck->calls.load(), 1) << "no second task while the first still runs";
  EXPECT_EQ(stuck->finished.load(), 1) << "the registry joined its task";
}

// Refreshes and a chat that overlap a refresh in flight get its catalog; the
// model server is asked once and answers only after they joined.
TEST(RegistryDiscoverTest, OverlappingCallsShareTheRoundInFlight) {
  // Holds back the model server's answer, which keeps the first round in flight for as long as the
  // test needs.
  nuvra::testing::StepGate release;
  nuvra::testing::ManualSteadyClock clock;  // the clients' time limits never pass
  std::mutex mu;
  std::condition_variable cv;
  int listRequests = 0, joined = 0, returned = 0;
  // The counters are plain integers shared by the server, the log function and the calling
  // threads, so changes to them go through mu.
  auto bump = [&](int& counter) {
    std::lock_guard lk(mu);
    ++counter;
    cv.notify_all();
  };
  // Evaluates the condition with mu held, so the lambdas passed in may read the counters directly.
  auto waitUntil = [&](auto condition) {
    std::unique_lock lk(mu);
    cv.wait(lk, condition);
  };
  nuvra::testing::LoopbackServer srv;
  srv.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& res) {
    // Announced before the handler waits at the gate: the count tells the test that the round is
    // in flight, not that it has finished.
    bump(listRequests);
    release.WaitFor(1, srv);
    res.set_content(R"({"object":"list","data":[{"id":"m1"}]})", "application/json");
  });
  srv.server().Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"choices":[{"message":{"content":"hola"}}]})", "application/json");
  });
  srv.Start();

  port::Transport t;
  platform::http::ClientOptions options{.timeout = 5000ms, .now = clock.Reader()};
  t.discovery = std::make_shared<platform::http::Client>(options);
  t.chat = std::make_shared<platform::http::Client>(options);
  // The log line is the signal that a caller joined, and it is matched exactly. If the registry's
  // wording changes, joined stays at 0 and the wait below never ends, since the callers are
  // blocked on the gated round.
  t.logf = [&](std::string_view line) {
    if (line == "discovery joins the round in flight") bump(joined);
  };
  // Ten minutes, so the discovery limit does not end the round while the gate is closed.
  Registry r(t, std::nullopt, nullptr, RegistryLimits{.discovery = 600000ms});
  auto spec = *openaicompat::BuiltinSpec("lmstudio");
  spec.BaseURL = srv.Url();
  spec.APIKeyFunc = [] { return std::string("k"); };
  r.Register(std::make_shared<openaicompat::Provider>(spec, t));

  Result<domain::LocalModelCatalog> first = Fail(Error("unset")), second = Fail(Error("unset"));
  Result<domain::ChatResult> chat = Fail(Error("unset"));
  std::thread a([&] { first = r.Discover(Context::Background()); });
  // The other callers start only once the server has the first request, which guarantees that
  // there is a round to join.
  waitUntil([&] { return listRequests == 1; });
  std::thread b([&] {
    second = r.Discover(Context::Background());
    bump(returned);
  });
  std::thread c([&] {
    // Without a provider name the registry must discover who serves "m1", so this chat depends on
    // the same round.
    chat = r.Chat(Context::Background(), Ask("", "m1"));
    bump(returned);
  });
  // The second condition is a way out: if both callers return without joining, the test goes on to
  // fail its assertions instead of hanging.
  waitUntil([&] { return joined == 2 || returned == 2; });
  release.Open(1);
  for (auto* th : {&a, &b, &c}) th->join();

  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->providers[0].state, "ready");
  ASSERT_EQ(second->models.size(), 1u);
  EXPECT_EQ(*json::Marshal(*second), *json::Marshal(*first));
  ASSERT_TRUE(chat) << chat.error().Message();
  EXPECT_EQ(chat->content, "hola");
  // Three callers, one list request: the chat's routing used the shared catalog too.
  EXPECT_EQ(listRequests, 1);
}

// A named provider is resolved through its aliases, an empty name through the discovered models,
// and a request without content is refused before a provider sees it.
TEST(RegistryRouteTest, AliasesDiscoveryAndUnknownProviders) {
  auto lm = std::make_shared<FakeProvider>("lmstudio", "ready", std::vector<LocalModel>{Model("lmstudio", "only-lm", true)});
  auto oa = std::make_shared<FakeProvider>("openai", "ready", std::vector<LocalModel>{Model("openai", "gpt", true)});
  Fixture f({lm, oa});
  // The model "x" is not among those lmstudio lists, so a named provider is used without checking
  // the model against the catalog.
  auto r = f.registry->Chat(Context::Background(), Ask("LM-STUDIO", "x"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->provider, "lmstudio");
  EXPECT_EQ(lm->lastProvider, "LM-STUDIO");  // passed on as given

  auto byModel = f.registry->Chat(Context::Background(), Ask("", "only-lm"));
  ASSERT_TRUE(byModel);
  EXPECT_EQ(byModel->provider, "lmstudio");

  auto unknown = f.registry->Chat(Context::Background(), Ask("Mystery", "nothing"));
  ASSERT_FALSE(unknown);
  // The message quotes the name as the caller wrote it, capital included.
  EXPECT_EQ(unknown.error().Message(), "local AI provider \"Mystery\" is not available");

  // A system prompt of blanks does not count as content, whereas "s" alone is enough without any
  // messages.
  auto empty = f.registry->Chat(Context::Background(), ChatRequest{.provider = "openai", .model = "gpt", .system = " "});
  EXPECT_EQ(empty.error().Message(), "local AI chat request has no messages");
  EXPECT_TRUE(f.registry->Chat(Context::Background(), ChatRequest{.provider = "openai", .model = "gpt", .system = "s"}));
  auto emptyStream = f.registry->StreamChat(Context::Background(), ChatRequest{.provider = "openai"}, nullptr);
  EXPECT_EQ(emptyStream.error().Message(), "local AI stream request has no messages");
  EXPECT_EQ(oa->streams, 0);
  // The log names the resolved provider id, not the alias from the request.
  EXPECT_EQ(f.logs.front(), "chat request provider=\"lmstudio\" model=\"x\" messages=1");
}

// Cancel reports whether it found a running stream: false for another id, true for the running
// one, and false again once that call has returned and given up its id.
TEST(RegistryStreamTest, CancelByIdThenAgain) {
  auto p = std::make_shared<FakeProvider>("openai", "ready", std::vector<LocalModel>{});
  p->waitForCancel = true;
  Fixture f({p});
  std::vector<std::string> chunks;
  Result<domain::ChatResult> result = Fail(Error("unset"));
  // StreamChatWithID blocks until the stream ends, so it needs its own thread for the test to
  // cancel it.
  std::thread call([&] {
    result = f.registry->StreamChatWithID(Context::Background(), "turn-1", Ask("openai", "m"),
                                          [&](const port::StreamChunk& c) -> Status {
                                            chunks.push_back(c.content);
                                            return Ok();
                                          });
  });
  while (!p->started) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(f.registry->Streams().Active(), 1);
  EXPECT_FALSE(f.registry->Streams().Cancel("turn-2"));
  EXPECT_TRUE(f.registry->Streams().Cancel("turn-1"));
  // Besides ending the wait, the join makes result and chunks readable here without a lock.
  call.join();
  EXPECT_FALSE(f.registry->Streams().Cancel("turn-1"));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().IsCanceled());
  EXPECT_EQ(chunks, std::vector<std::string>{"d"});
  EXPECT_EQ(f.registry->Streams().Active(), 0);
  EXPECT_EQ(f.logs.back(), "stream request provider=\"openai\" model=\"m\" streamID=\"turn-1\" messages=1");
}

// Registering an id again replaces the entry, so the count stays at 1. The first release ends its
// own context but must not remove the entry that now belongs to the second call, or the newer
// stream could no longer be cancelled.
TEST(StreamManagerTest, ReleaseOfAnEarlierCallLeavesTheNewerOne) {
  StreamManager m;
  auto [first, releaseFirst] = m.Register(Context::Background(), "id");
  auto [second, releaseSecond] = m.Register(Context::Background(), "id");
  EXPECT_EQ(m.Active(), 1);
  releaseFirst();
  EXPECT_TRUE(first.Done());
  EXPECT_FALSE(second.Done());
  EXPECT_EQ(m.Active(), 1);
  EXPECT_TRUE(m.Cancel("id"));
  EXPECT_TRUE(second.Done());
  // Releasing after a cancel is part of the normal path and leaves nothing active.
  releaseSecond();
  EXPECT_EQ(m.Active(), 0);
}

// The provider waits until its context ends, so only the 30 ms chat limit can finish this call.
// The error is a passed deadline rather than a cancellation.
TEST(RegistryStreamTest, StreamWithoutIdHasTheChatLimit) {
  auto p = std::make_shared<FakeProvider>("openai", "ready", std::vector<LocalModel>{});
  p->waitForCancel = true;
  Fixture f({p}, RegistryLimits{.chat = 30ms});
  auto r = f.registry->StreamChat(Context::Background(), Ask("openai", "m"), nullptr);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().IsDeadlineExceeded());
  EXPECT_EQ(f.registry->Streams().Active(), 0);
}

TEST(RegistryWarmupTest, Table) {
  auto plain = std::make_shared<FakeProvider>("openai", "ready", std::vector<LocalModel>{});
  auto warm = std::make_shared<WarmProvider>("ollama", "ready", std::vector<LocalModel>{});
  Fixture f({plain, warm});
  EXPECT_EQ(f.registry->Warmup(Context::Background(), "", "m").error().Message(), "warmup requires provider and model");
  // A model of blanks counts as missing, just like the empty provider above.
  EXPECT_EQ(f.registry->Warmup(Context::Background(), "openai", "  ").error().Message(),
            "warmup requires provider and model");
  EXPECT_EQ(f.registry->Warmup(Context::Background(), "deepseek", "m").error().Message(),
            "warmup unsupported provider \"deepseek\"");
  // Drops the earlier lines so that the exact comparison below covers just the next call.
  f.logs.clear();
  // A provider without port::Warmer is not an error: the call succeeds, does nothing and logs a
  // no-op under the normalized id.
  EXPECT_TRUE(f.registry->Warmup(Context::Background(), "OpenAI", "gpt"));
  EXPECT_EQ(f.logs, (std::vector<std::string>{"warmup start provider=openai model=gpt",
                                                "warmup provider=openai model=gpt no-op"}));
  EXPECT_TRUE(f.registry->Warmup(Context::Background(), "ollama", "llama"));
  EXPECT_EQ(warm->warmed, "llama");
}

// Reading a key prefers the keychain over the environment, while HasProviderAPIKey looks at the
// keychain alone.
TEST(RegistryKeysTest, KeychainThenEnvironment) {
  Fixture f({});
  auto& r = *f.registry;
  // Both arguments are trimmed and the provider is lowercased, so " OpenAI " is stored under the
  // account "openai".
  ASSERT_TRUE(r.SetProviderAPIKey(" OpenAI ", "  sk-1  "));
  EXPECT_EQ(*f.keychain->Get("com.brivenco.nuvra.ai", "openai"), "sk-1");
  EXPECT_TRUE(r.HasProviderAPIKey("openai"));
  // Saving a blank key removes the stored one.
  ASSERT_TRUE(r.SetProviderAPIKey("openai", "   "));
  EXPECT_FALSE(r.HasProviderAPIKey("openai"));
  EXPECT_TRUE(r.SetProviderAPIKey("openai", " "));  // nothing stored: still fine
  EXPECT_EQ(r.SetProviderAPIKey("   ", "k").error().Message(), "provider is required");
  EXPECT_TRUE(r.DeleteProviderAPIKey("tavily"));

  setenv("TAVILY_API_KEY", "  tv-env  ", 1);
  EXPECT_EQ(r.TavilyAPIKey(), "tv-env");
  // The environment supplies a Tavily key at this point, yet nothing is stored, so the answer is
  // false.
  EXPECT_FALSE(r.HasProviderAPIKey("tavily"));
  ASSERT_TRUE(r.SetProviderAPIKey("tavily", "tv-stored"));
  EXPECT_EQ(r.TavilyAPIKey(), "tv-stored");
  unsetenv("TAVILY_API_KEY");
  unsetenv("FIRECRAWL_API_KEY");
  EXPECT_EQ(r.FirecrawlAPIKey(), "");

  // A failing keychain falls through to the environment on reads and is
  // reported on writes, without the key in the text.
  setenv("FIRECRAWL_API_KEY", "fc-env", 1);
  f.keychain->FailWith(Error("no secret service"));
  EXPECT_EQ(r.FirecrawlAPIKey(), "fc-env");
  EXPECT_FALSE(r.HasProviderAPIKey("firecrawl"));
  // The save error carries the normalized name, the delete error the name as given.
  EXPECT_EQ(r.SetProviderAPIKey("Firecrawl", "fc-secret").error().Message(),
            "save firecrawl credential: no secret service");
  EXPECT_EQ(r.DeleteProviderAPIKey("Firecrawl").error().Message(), "delete Firecrawl credential: no secret service");
  unsetenv("FIRECRAWL_API_KEY");

  // A registry may be built without a store; writing a key then fails with an error of its own.
  Registry bare(port::Transport{}, std::nullopt, nullptr);
  EXPECT_EQ(bare.SetProviderAPIKey("openai", "k").error().Message(), "credential store is not configured");
}

// The whole path: registry, OpenAI-compatible provider, HTTP client and a
// loopback server that keeps streaming until the client goes away.
TEST(RegistryStreamTest, CancelStopsALiveTransferPromptly) {
  nuvra::testing::LoopbackServer srv;
  std::atomic<bool> serverSawClose{false};
  srv.server().Post("/v1/chat/completions", [&](const httplib::Request&, httplib::Response& res) {
    // Writes in a loop inside a single callback and never marks the response as complete, so the
    // transfer ends only when the client goes away or the server stops.
    res.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
      std::string line = R"(data: {"choices":[{"delta":{"content":"x"}}]})" "\n";
      while (!srv.Stopping()) {
        if (!sink.is_writable() || !sink.write(line.data(), line.size())) break;
        srv.Sleep(5ms);
      }
      serverSawClose = true;
      return false;
    });
  });
  srv.Start();
  port::Transport t;
  t.discovery = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 5000ms});
  // This timeout and the registry's default chat limit of 150 s lie far beyond the 10 s checked
  // below, so neither can be mistaken for the cancellation.
  t.chat = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 180000ms});
  Registry r(t, std::nullopt, nullptr);
  auto spec = *openaicompat::BuiltinSpec("lmstudio");
  spec.BaseURL = srv.Url();
  r.Register(std::make_shared<openaicompat::Provider>(spec, t));

  std::atomic<int> chunks{0};
  Result<domain::ChatResult> result = Fail(Error("unset"));
  std::thread call([&] {
    result = r.StreamChatWithID(Context::Background(), "s1", Ask("lmstudio", "m"),
                                [&](const port::StreamChunk&) -> Status {
                                  chunks++;
                                  return Ok();
                                });
  });
  while (chunks < 3) std::this_thread::sleep_for(1ms);
  // Timing starts after three chunks have arrived, when the transfer is certainly running.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(r.Streams().Cancel("s1"));
  call.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // the stream itself never ends
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().IsCanceled());
  // The prefix shows that the call failed while reading the stream, not while connecting.
  EXPECT_TRUE(result.error().Message().starts_with("lmstudio stream read: ")) << result.error().Message();
  // Polls for up to 2000 times 5 ms, about 10 s, because the server notices the closed connection
  // only when it next checks or writes.
  for (int i = 0; i < 2000 && !serverSawClose; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(serverSawClose);
  EXPECT_EQ(r.Streams().Active(), 0);
}

}  // namespace
}  // namespace nuvra::ai::provider
