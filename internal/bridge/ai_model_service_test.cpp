/*
 * Tests the chat and model services through the registry, with a scripted model, a clock moved by
 * hand and a recorder for emitted events. A call goes from the registry to a service and on
 * through the engine to the fake model; the test then compares the reply with the recorded events
 * and their order. The cancellation tests use a second thread and cancel only once the work has
 * really started, since a cancel sent too early would find nothing to stop.
 */
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/chat/fakes_for_test.h"
#include "internal/bridge/ai_service.h"
#include "internal/bridge/model_service.h"

namespace nuvra::bridge {
namespace {

using ai::chat::testing::FakeEngine;
using ::testing::ElementsAre;

struct Event {
  std::string name;
  json::Value data;
};

// Keeps events in the order they are emitted. Calls on different threads may emit at the same
// time, so both access paths take the lock, and All returns a copy that the test can read while
// more events arrive.
class RecordingEvents : public Events {
 public:
  void Emit(std::string_view name, std::string dataJson) override {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(name), *json::Parse(dataJson)});
  }
  std::vector<Event> All() {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (auto& e : All()) out.push_back(e.name);
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

// Installs run the test's script instead of succeeding at once.
class InstallEngine : public FakeEngine {
 public:
  // Left empty, an install succeeds at once. Set it before the call that is to use it, as
  // InstallModel reads it without a lock.
  std::function<Status(const Context&, std::string_view, const ai::port::InstallProgressSink&)> install;
  Status InstallModel(const Context& ctx, std::string_view id, ai::port::InstallProgressSink progress) override {
    return install ? install(ctx, id, progress) : Ok();
  }
};

// Search backends that refuse at once, so nothing leaves the machine.
ai::BuildOptions Offline(const Clock& clock) {
  ai::BuildOptions o;
  o.firecrawlEndpoint = o.tavilyEndpoint = o.duckDuckGoEndpoint = "http://127.0.0.1:1";
  // Only the address is stored, so the clock has to outlive the engine built from these options.
  o.chat.clock = &clock;
  return o;
}

// The member order matters: the clock exists before the engine that takes its address, events and
// engine before the services, and the services before the registry that points to them.
// Destruction runs in reverse, so users go before what they use.
struct Fixture {
  // Kept here as well as in the engine, so a test can set replies or hooks after the engine is
  // built.
  std::shared_ptr<InstallEngine> model = std::make_shared<InstallEngine>();
  FakeClock clock{*ParseRFC3339("2026-05-10T15:00:00.25Z")};
  std::shared_ptr<ai::Engine> engine = ai::build(model, Offline(clock));
  RecordingEvents events;
  AIService ai{&events, engine, clock};
  ModelService models{&events, engine};
  Registry registry;

  Fixture() {
    RegisterAIService(registry, &ai);
    RegisterModelService(registry, &models);
  }
  Reply Call(std::string_view service, std::string_view method, json::Value args) {
    return registry.Invoke(MethodID(service, method), std::move(args));
  }
};

// The methods take the request as JSON text, so this goes into the argument array as one string,
// JSON within JSON.
const std::string kRequest =
    R"({"provider":"openai","model":"gpt","system":"S","messages":[{"role":"user","content":"hola"}]})";

TEST(AIService, StreamEventsInOrderWithTheReturnedResult) {
  Fixture f;
  f.model->replies = {"Hola, ¿en qué te ayudo?"};
  // The clock moves only here, during the model call, so durationMs must be exactly 1500.
  f.model->onCall = [&](const ai::chat::testing::RecordedCall&) { f.clock.Advance(std::chrono::milliseconds(1500)); };
  auto reply = f.Call("AIService", "StreamLocalAIChat", json::Value::array({"s1", kRequest}));
  ASSERT_FALSE(reply.Failed()) << *reply.error;
  std::string returned = json::Value::parse(*reply.result).get<std::string>();

  auto events = f.events.All();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "ai:stream:s1:start");
  // Parsed and compared as an instant, so the zone in which the text is written does not matter.
  auto started = ParseRFC3339(events[0].data["startedAt"].get<std::string>());
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, *ParseRFC3339("2026-05-10T15:00:00.25Z"));
  EXPECT_NE(events[0].data["startedAt"].get<std::string>().find(".25"), std::string::npos);

  EXPECT_EQ(events[1].name, "ai:stream:s1:chunk");
  EXPECT_EQ(events[1].data, json::Value::parse(R"({"provider":"openai","model":"gpt","content":"Hola, ¿en qué te ayudo?"})"));
  EXPECT_EQ(events[2].name, "ai:stream:s1:done");
  EXPECT_EQ(events[2].data["response"], returned);
  EXPECT_EQ(events[2].data["durationMs"], 1500);
}

TEST(AIService, StreamFailuresAndRefusals) {
  Fixture f;
  // The ERR: prefix makes the fake model fail with the rest of the text as the message.
  f.model->replies = {"ERR:provider exploded"};
  auto failed = f.Call("AIService", "StreamLocalAIChat", json::Value::array({"s2", kRequest}));
  ASSERT_TRUE(failed.Failed());
  EXPECT_EQ(*failed.error, "provider exploded");
  auto events = f.events.All();
  ASSERT_EQ(events.size(), 2u);  // no chunk before the failure
  EXPECT_EQ(events[0].name, "ai:stream:s2:start");
  EXPECT_EQ(events[1].name, "ai:stream:s2:error");
  EXPECT_EQ(events[1].data["error"], "provider exploded");
  EXPECT_TRUE(events[1].data.contains("durationMs"));

  EXPECT_EQ(*f.Call("AIService", "StreamLocalAIChat", json::Value::array({"", kRequest})).error, "streamID is required");
  EXPECT_EQ(*f.Call("AIService", "CancelLocalAIStream", json::Value::array({""})).error, "streamID is required");
  EXPECT_EQ(f.events.All().size(), 2u);

  // A stream without a window to send events to never starts.
  AIService headless(nullptr, f.engine);
  EXPECT_EQ(headless.StreamLocalAIChat("s", kRequest).error().Message(), "context canceled");
}

TEST(AIService, CancelRunningAndUnknownStreams) {
  Fixture f;
  // This reply holds the turn open until its context is cancelled, so the only way out is the
  // cancel below.
  f.model->replies = {ai::chat::testing::kBlock};
  // Spins until a stream is active. A cancel sent earlier would answer "stream not found" and
  // leave the main thread blocked for good.
  std::thread canceller([&] {
    while (f.model->Streams().Active() == 0) std::this_thread::yield();
    auto cancel = f.Call("AIService", "CancelLocalAIStream", json::Value::array({"run"}));
    EXPECT_FALSE(cancel.Failed());
  });
  auto turn = f.Call("AIService", "StreamLocalAIChat", json::Value::array({"run", kRequest}));
  canceller.join();
  ASSERT_TRUE(turn.Failed());
  EXPECT_EQ(*turn.error, "context canceled");
  auto events = f.events.All();
  // The cancelled event comes before the error that ends the turn, so a listener sees the cancel
  // first.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "ai:stream:run:start");
  EXPECT_EQ(events[1].name, "ai:stream:run:cancelled");
  EXPECT_EQ(events[1].data, json::Value::parse(R"({"cancelled":true})"));
  EXPECT_EQ(events[2].name, "ai:stream:run:error");
  EXPECT_EQ(events[2].data["error"], "context canceled");

  // An unknown id both fails the call and emits an event with cancelled false, unlike an empty id,
  // which emits nothing.
  auto unknown = f.Call("AIService", "CancelLocalAIStream", json::Value::array({"nope"}));
  ASSERT_TRUE(unknown.Failed());
  EXPECT_EQ(*unknown.error, "stream not found: nope");
  auto last = f.events.All().back();
  EXPECT_EQ(last.name, "ai:stream:nope:cancelled");
  EXPECT_EQ(last.data, json::Value::parse(R"({"cancelled":false})"));
}

TEST(AIService, OneShotAndPlainMethods) {
  Fixture f;
  f.model->replies = {"Respuesta"};
  auto chat = f.Call("AIService", "RunLocalAIChat", json::Value::array({kRequest}));
  ASSERT_FALSE(chat.Failed()) << *chat.error;
  std::string text = json::Value::parse(*chat.result).get<std::string>();
  auto parsed = json::Value::parse(text);
  EXPECT_EQ(parsed["content"], "Respuesta");
  std::vector<std::string> keys;
  for (auto& [k, v] : parsed.items()) keys.push_back(k);
  size_t last = 0;
  for (const auto& k : keys) {  // keys come out sorted
    // Searching for the quoted key with its colon avoids a hit on the same word inside a value. No
    // position may lie before the last one, so the raw text must hold its keys in the parsed
    // order.
    size_t at = text.find("\"" + k + "\":");
    EXPECT_GE(at, last) << k;
    last = at;
  }

  EXPECT_EQ(*f.Call("AIService", "WarmupLocalAIModel", json::Value::array({R"({"provider":"ollama","model":"m"})"})).result,
            "\"ok\"");
  EXPECT_EQ(*f.Call("AIService", "LocalAIWebSearchEnabled", json::Value::array()).result, "true");
  // The deck methods reach the studio, whose model gate answers first.
  EXPECT_TRUE(f.Call("AIService", "GenerateDeckOutline", json::Value::array({"", "{}"}))
                  .error->starts_with("el estudio de presentaciones requiere"));
  EXPECT_FALSE(f.Call("AIService", "BuildLocalAISystemPrompt", json::Value::array({R"({"title":"x"})"})).Failed());
  EXPECT_FALSE(f.Call("ModelService", "ListLocalAIModels", json::Value::array()).Failed());
  EXPECT_EQ(*f.Call("ModelService", "HasAIProviderAPIKey", json::Value::array({"openai"})).result, "false");
}

// With no engine, calls that must return content fail as cancelled, while yes-or-no questions
// answer false. No event is emitted, even though a recorder is connected.
TEST(Services, WithoutAnEngine) {
  RecordingEvents events;
  AIService ai(&events, nullptr);
  ModelService models(&events, nullptr);
  Registry registry;
  RegisterAIService(registry, &ai);
  RegisterModelService(registry, &models);
  auto call = [&](std::string_view s, std::string_view m, json::Value a) {
    return registry.Invoke(MethodID(s, m), std::move(a));
  };
  EXPECT_EQ(*call("AIService", "RunLocalAIChat", json::Value::array({kRequest})).error, "context canceled");
  EXPECT_EQ(*call("AIService", "CancelLocalAIStream", json::Value::array({"s"})).error, "context canceled");
  EXPECT_EQ(*call("AIService", "LocalAIWebSearchEnabled", json::Value::array()).result, "false");
  EXPECT_EQ(*call("ModelService", "HasAIProviderAPIKey", json::Value::array({"openai"})).result, "false");
  EXPECT_EQ(*call("ModelService", "InstallLocalAIModel", json::Value::array({"m"})).error, "context canceled");
  EXPECT_EQ(*call("ModelService", "CancelLocalAIModelInstall", json::Value::array({"m"})).result, "false");
  EXPECT_TRUE(events.All().empty());
  registry.RunShutdownHooks();  // nothing to stop

  // Every bound name answers for a missing service too.
  Registry empty;
  RegisterAIService(empty, nullptr);
  RegisterModelService(empty, nullptr);
  EXPECT_EQ(*empty.Invoke(MethodID("AIService", "LocalAIWebSearchEnabled"), json::Value::array()).result, "false");
  EXPECT_EQ(*empty.Invoke(MethodID("ModelService", "ListLocalAIModels"), json::Value::array()).error,
            "context canceled");
}

// An install that reports progress and then waits until cancelled, unless
// told to finish; a later attempt continues from the bytes already kept.
struct BlockingInstalls {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
  int64_t kept = 0;
  std::vector<std::string> ids;

  // The first run starts at 0, reports 10 of 100 and blocks until cancelled, leaving kept at 10.
  // The next starts from 10, reports 20 and runs to the end. Percent equals the byte count because
  // the total is 100. The function captures this, so the object must live until the last install
  // returns.
  void Use(InstallEngine& engine) {
    engine.install = [this](const Context& ctx, std::string_view id, const ai::port::InstallProgressSink& sink) -> Status {
      // Copied under the lock, which is released before the sink and the wait: holding it through
      // ctx.Wait() would block WaitRunning in the test thread.
      int64_t from;
      {
        std::lock_guard lock(mu);
        ids.emplace_back(id);
        from = kept;
        ++running;
      }
      cv.notify_all();
      sink({std::string(id), "downloading", "Descargando modelo", from + 10, 100, double(from + 10)});
      if (from == 0) {
        ctx.Wait();
        std::lock_guard lock(mu);
        kept = 10;  // the partial download stays
        --running;
        return Fail(Error::Wrap("descargar modelo", ctx.Err().error()));
      }
      sink({std::string(id), "done", "Modelo listo", 100, 100, 100});
      std::lock_guard lock(mu);
      --running;
      return Ok();
    };
  }
  void WaitRunning(int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return running >= n; });
  }
};

TEST(ModelService, OneInstallPerModelCancelAndResume) {
  Fixture f;
  BlockingInstalls installs;
  installs.Use(*f.model);
  auto first = std::async(std::launch::async,
                          [&] { return f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"qwen-3b"})); });
  // Without this wait the second call could get in first and be the one that blocks.
  installs.WaitRunning(1);

  auto again = f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"  qwen-3b \t"}));
  ASSERT_TRUE(again.Failed());
  EXPECT_EQ(*again.error, "ese modelo ya se está descargando");
  EXPECT_EQ(*f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"  "})).error, "modelID is required");

  EXPECT_EQ(*f.Call("ModelService", "CancelLocalAIModelInstall", json::Value::array({" qwen-3b "})).result, "true");
  // get() waits until the first call has ended, so its cancelled record is stored before the retry
  // emits starting.
  auto cancelled = first.get();
  ASSERT_TRUE(cancelled.Failed());
  EXPECT_EQ(*cancelled.error, "descargar modelo: context canceled");

  auto resumed = f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"qwen-3b"}));
  EXPECT_FALSE(resumed.Failed()) << *resumed.error;
  EXPECT_EQ(*f.Call("ModelService", "CancelLocalAIModelInstall", json::Value::array({"qwen-3b"})).result, "false");

  std::vector<std::string> stages, messages;
  std::vector<int64_t> downloaded;
  for (auto& e : f.events.All()) {
    ASSERT_EQ(e.name, "ai:model-install-progress");
    EXPECT_EQ(e.data["modelId"], "qwen-3b");
    stages.push_back(e.data["stage"]);
    messages.push_back(e.data["message"]);
    downloaded.push_back(e.data["downloaded"]);
  }
  // Six records for two attempts: the refused duplicate and the blank id add none.
  EXPECT_THAT(stages, ElementsAre("starting", "downloading", "cancelled", "starting", "downloading", "done"));
  EXPECT_EQ(messages[0], "Preparando instalación…");
  EXPECT_EQ(messages[2], "Descarga pausada. Podrás reanudarla después.");
  // The starting and cancelled records carry 0, so the 10 bytes already kept show only in the 20
  // of the second download report.
  EXPECT_THAT(downloaded, ElementsAre(0, 10, 0, 0, 20, 100));
}

TEST(ModelService, FailedInstallReportsItsError) {
  Fixture f;
  f.model->install = [](const Context&, std::string_view, const ai::port::InstallProgressSink&) -> Status {
    return Fail(Error("el modelo no existe"));
  };
  EXPECT_EQ(*f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"x"})).error, "el modelo no existe");
  auto events = f.events.All();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].data, json::Value::parse(
                                R"({"modelId":"x","stage":"error","message":"el modelo no existe","downloaded":0,"total":0,"percent":0})"));
  // The failed install left no entry behind.
  EXPECT_EQ(*f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"x"})).error, "el modelo no existe");
}

TEST(ModelService, QuittingCancelsInstallsAndStopsTheEngine) {
  Fixture f;
  // The first install lingers after its cancellation until released.
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;
  bool release = false;
  f.model->install = [&](const Context& ctx, std::string_view, const ai::port::InstallProgressSink&) -> Status {
    // Installs are told apart by their start number: 1 waits for release after its cancel, 2 ends
    // as soon as it is cancelled, and a third would return at once, so a duplicate shows up as a
    // missing error rather than a hang.
    int me;
    {
      std::lock_guard lock(mu);
      me = ++running;
    }
    cv.notify_all();
    if (me > 2) return Ok();  // only reached when a duplicate slipped through
    ctx.Wait();
    if (me == 1) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return release; });
    }
    return Fail(ctx.Err().error());
  };
  auto waitRunning = [&](int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return running >= n; });
  };
  auto install = [&] {
    return std::async(std::launch::async,
                      [&] { return f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"m"})); });
  };

  auto first = install();
  waitRunning(1);
  // The hooks have to return while the first install is still held, because release is set only
  // later; if they waited for installs, the test would hang.
  f.registry.RunShutdownHooks();
  EXPECT_TRUE(f.model->shutdown);

  // A new install of the same model starts before the old one has cleaned up;
  // that clean-up must leave the newer entry alone.
  auto second = install();
  waitRunning(2);
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  auto old = first.get();
  ASSERT_TRUE(old.Failed());
  EXPECT_EQ(*old.error, "context canceled");
  // The refusal shows that the second install's entry outlived the clean-up of the first.
  EXPECT_EQ(*f.Call("ModelService", "InstallLocalAIModel", json::Value::array({"m"})).error,
            "ese modelo ya se está descargando");

  EXPECT_EQ(*f.Call("ModelService", "CancelLocalAIModelInstall", json::Value::array({"m"})).result, "true");
  EXPECT_TRUE(second.get().Failed());
  auto events = f.events.All();
  int cancelledRecords = 0;
  for (auto& e : events)
    if (e.data["stage"] == "cancelled") ++cancelledRecords;
  // One for each install: the first cancelled by shutdown, the second by the explicit call.
  EXPECT_EQ(cancelledRecords, 2);
}

// Nine fractional digits survive a round trip through text. A whole second is written with no
// fraction at all, the same as by the plain formatter.
TEST(AIService, StartTimeKeepsTheFraction) {
  auto t = *ParseRFC3339("2026-05-10T15:00:00.123456789Z");
  std::string text = FormatRFC3339NanoLocal(t);
  EXPECT_EQ(*ParseRFC3339(text), t);
  EXPECT_NE(text.find(".123456789"), std::string::npos);
  EXPECT_EQ(FormatRFC3339NanoLocal(*ParseRFC3339("2026-05-10T15:00:00Z")), FormatRFC3339Local(*ParseRFC3339("2026-05-10T15:00:00Z")));
}

}  // namespace
}  // namespace nuvra::bridge
