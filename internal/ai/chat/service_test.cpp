#include "internal/ai/chat/service.h"

#include <functional>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/chat/fakes_for_test.h"

namespace nuvra::ai::chat {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::FakeEngine;
using testing::FakeSearcher;

std::string Reply(std::string mode, std::string content) {
  return "<nuvra-action mode=\"" + mode + "\">" + content + "</nuvra-action>";
}

domain::ChatResult Decode(const Result<std::string>& out) {
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().Message());
  return out ? *json::Unmarshal<domain::ChatResult>(*out) : domain::ChatResult{};
}

struct Fixture {
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::shared_ptr<FakeSearcher> backend;
  std::shared_ptr<websearch::MultiSearcher> searcher;
  FakeClock clock{*ParseRFC3339("2026-05-10T15:00:00Z")};
  std::unique_ptr<Service> service;

  explicit Fixture(std::vector<websearch::Result> results = {}, std::string searchError = {}) {
    backend = std::make_shared<FakeSearcher>("duckduckgo", std::move(results), std::move(searchError));
    searcher = std::make_shared<websearch::MultiSearcher>(std::vector<std::shared_ptr<const websearch::Searcher>>{backend},
                                                          std::vector<std::shared_ptr<const websearch::Searcher>>{backend});
    service = std::make_unique<Service>(engine, searcher, ServiceOptions{{}, &clock});
  }
};

std::string Request(std::string message, std::string buildSystem = {}, std::string provider = "openai",
                    std::string model = "gpt") {
  std::string out = R"({"provider":")" + provider + R"(","model":")" + model + R"(","system":"PROPIO",)" +
                    R"("messages":[{"role":"user","content":)" + *json::Marshal(message) + "}]";
  if (!buildSystem.empty()) out += R"(,"buildSystem":)" + buildSystem;
  return out + "}";
}

TEST(ChatTurn, WithoutEditorContextKeepsSystemAndCompilesAsAuto) {
  Fixture f;
  f.engine->replies = {Reply("insertAfterSelection", "<p>Un texto sin investigación previa para el documento.</p>")};
  auto result = Decode(f.service->ChatJSON(Context::Background(), Request("redacta un párrafo")));
  auto calls = f.engine->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "Chat");
  EXPECT_EQ(calls[0].request.system, "PROPIO");
  ASSERT_TRUE(result.action);
  EXPECT_EQ(result.action->skillId, "auto");
  EXPECT_TRUE(f.backend->Queries().empty());

  // Research words still enrich a request without context.
  Fixture g;
  g.engine->replies = {Reply("answer", "<p>Respuesta.</p>")};
  ASSERT_TRUE(g.service->ChatJSON(Context::Background(), Request("investiga el origen del cacao")));
  EXPECT_THAT(g.engine->Calls()[0].request.system,
              StartsWith("PROPIO\n\n===== FUENTES WEB NO DISPONIBLES ====="));  // the fake found nothing
  EXPECT_EQ(g.backend->Queries().size(), 1u);
}

TEST(ChatTurn, EditorContextReplacesSystemAndTitlesTheDocument) {
  Fixture f;
  f.engine->replies = {Reply("replaceDocument", "<h1>Mi informe</h1><p>Contenido del informe con datos.</p>")};
  std::string context = R"({"title":"  Mi informe ","mode":"document","skillId":"executive-report"})";
  auto result = Decode(f.service->ChatJSON(Context::Background(), Request("hazlo", context)));
  auto calls = f.engine->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_THAT(calls[0].request.system, StartsWith("Eres el asistente de edicion de Nuvra"));
  EXPECT_THAT(calls[0].request.system, HasSubstr("(executive-report).\n"));
  EXPECT_THAT(calls[0].request.system, HasSubstr("Fecha actual del sistema: 2026-05-10."));
  ASSERT_TRUE(result.action && result.action->compiledDocument);
  EXPECT_EQ(result.action->compiledDocument->metadata.title, "Mi informe");

  // No messages with a context still runs: the built prompt is never blank.
  Fixture g;
  g.engine->replies = {Reply("answer", "hola")};
  EXPECT_TRUE(g.service->ChatJSON(Context::Background(),
                                  R"({"provider":"openai","model":"m","messages":[],"buildSystem":{"title":"t"}})"));
}

TEST(ChatTurn, SkillRouting) {
  struct Case {
    std::string provider, model, skill;
    bool compact;
    std::vector<domain::ChatMessage> messages;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"nuvra", "llama", "presentation-deck", false, {}, "local-assist"},
      {"openai", "m", "local-rewrite", true, {}, "local-rewrite"},
      {" Nuvra ", "nuvra-focus-v1", "research-report", false, {}, "focus-research"},
      {"nuvra", "NUVRA-FOCUS-V1 ", "academic-essay", false, {}, "focus-draft"},
      {"nuvra", "nuvra-focus-v1", "desconocido", false, {}, "focus-assist"},
      {"nuvra", "nuvra-focus-v1", "focus-study", false, {}, "focus-study"},
      {"openai", "gpt", "auto", false, {{"user", "Hazme una presentación sobre ventas", {}}}, "presentation-deck"},
      {"openai", "gpt", "academic-essay", false, {{"user", "Hazme una presentación", {}}}, "academic-essay"},
      {"openai", "gpt", "",
       false,
       {{"user", "Hazme una presentación sobre ventas", {}}, {"assistant", "¿Cuántas diapositivas?", {}}},
       "presentation-deck"},
      {"openai", "gpt", "no-existe", false, {{"user", "hola", {}}}, "no-existe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + "/" + c.model + "/" + c.skill);
    ChatRequestEnvelope e;
    e.request.provider = c.provider;
    e.request.model = c.model;
    e.request.messages = c.messages;
    e.buildSystem = prompt::DocumentContext{};
    e.buildSystem->skillId = c.skill;
    e.buildSystem->compact = c.compact;
    routeAutomaticSkill(e);
    EXPECT_EQ(e.buildSystem->skillId, c.want);
  }
  // The managed runtime's provider gets the compact prompt.
  Fixture f;
  f.engine->replies = {Reply("answer", "ok")};
  ASSERT_TRUE(f.service->ChatJSON(Context::Background(), Request("hola", R"({"title":"t"})", "nuvra")));
  EXPECT_THAT(f.engine->Calls()[0].request.system, StartsWith("Eres Nuvra Local."));
}

TEST(ChatTurn, ErrorTexts) {
  Fixture f;
  auto oneShot = f.service->ChatJSON(Context::Background(), "{nope");
  ASSERT_FALSE(oneShot);
  EXPECT_THAT(oneShot.error().Message(), StartsWith("decode local AI chat request: "));
  auto streamed = f.service->StreamChatWithIDJSON(Context::Background(), "s", "[1]", nullptr);
  ASSERT_FALSE(streamed);
  EXPECT_THAT(streamed.error().Message(), StartsWith("decode local AI stream request: "));

  const std::string empty = R"({"provider":"openai","model":"m","system":"  ","messages":[]})";
  EXPECT_EQ(f.service->ChatJSON(Context::Background(), empty).error().Message(),
            "local AI chat request has no messages");
  EXPECT_EQ(f.service->StreamChatWithIDJSON(Context::Background(), "s", empty, nullptr).error().Message(),
            "local AI stream request has no messages");

  f.engine->replies = {"ERR:provider exploded"};
  EXPECT_EQ(f.service->ChatJSON(Context::Background(), Request("hola")).error().Message(), "provider exploded");

  EXPECT_EQ(f.service->WarmupModelJSON(Context::Background(), R"({"provider":" ","model":"m"})").error().Message(),
            "warmup requires provider and model");
  EXPECT_THAT(f.service->WarmupModelJSON(Context::Background(), "x").error().Message(),
              StartsWith("decode warmup request: "));
  EXPECT_EQ(*f.service->WarmupModelJSON(Context::Background(), R"({"provider":"ollama","model":"m"})"), "ok");
  EXPECT_THAT(f.service->BuildSystemPrompt("[").error().Message(), StartsWith("decode document context: "));
  EXPECT_THAT(*f.service->BuildSystemPrompt(R"({"title":"x","skillId":"local-assist","compact":true})"),
              StartsWith("Eres Nuvra Local."));
  EXPECT_TRUE(f.service->WebSearchEnabled());

  Service none(nullptr, nullptr);
  EXPECT_TRUE(none.ChatJSON(Context::Background(), Request("hola")).error().IsCanceled());
  EXPECT_TRUE(none.ListLocalModelsJSON(Context::Background()).error().IsCanceled());
  EXPECT_FALSE(none.HasProviderAPIKey("openai"));
  EXPECT_FALSE(none.CancelStream("s"));
  EXPECT_FALSE(none.WebSearchEnabled());
  none.Shutdown();
}

std::vector<std::string> StreamIDs(FakeEngine& engine) {
  std::vector<std::string> out;
  for (const auto& c : engine.Calls()) out.push_back(c.streamID);
  return out;
}

TEST(StreamTurn, RepairCallsRunUnderDerivedIDsInOrder) {
  Fixture f;
  const std::string ragged = "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td></tr></table>";
  f.engine->replies = {
      Reply("answer", "<p>La fotosíntesis convierte la luz solar en energía química.</p>"),
      R"({"mode":"insertAfterSelection","content":"<p>lorem ipsum</p>)" + ragged + R"("})",
      Reply("insertAfterSelection", "<p>Texto final.</p>" + ragged),
      Reply("insertAfterSelection", "<p>Texto final.</p><table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td></td></tr></table>"),
  };
  std::vector<std::string> chunks;
  port::ChunkSink sink = [&](const port::StreamChunk& c) -> Status {
    chunks.push_back(c.content);
    return Ok();
  };
  auto result = Decode(f.service->StreamChatWithIDJSON(
      Context::Background(), "s1", Request("Escribe sobre la fotosíntesis", R"({"title":"t","mode":"document"})"), sink));
  EXPECT_EQ(StreamIDs(*f.engine),
            (std::vector<std::string>{"s1", "s1-retry", "s1-editorial-retry", "s1-table-retry"}));
  auto calls = f.engine->Calls();
  EXPECT_TRUE(calls[0].hadSink);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_FALSE(calls[i].hadSink);
  EXPECT_EQ(chunks.size(), 1u);  // only the main call streams to the page
  ASSERT_TRUE(result.action);
  EXPECT_EQ(result.action->mode, "insertAfterSelection");
  EXPECT_THAT(result.action->content, HasSubstr("<td></td>"));

  // The one-shot turn never repackages an answer.
  Fixture g;
  g.engine->replies = {Reply("answer", "<p>La fotosíntesis convierte la luz solar en energía química.</p>")};
  auto oneShot = Decode(g.service->ChatJSON(Context::Background(), Request("Escribe sobre la fotosíntesis")));
  EXPECT_EQ(g.engine->Calls().size(), 1u);
  EXPECT_EQ(oneShot.action->mode, "answer");
}

// Research that cancels the turn it serves, at the moment it runs.
class CancellingSearcher : public websearch::Searcher {
 public:
  std::function<bool()> cancel;
  mutable std::optional<bool> cancelled;
  std::string Name() const override { return "duckduckgo"; }
  nuvra::Result<std::vector<websearch::Result>> Search(const Context&, std::string_view, int) const override {
    cancelled = cancel();
    return std::vector<websearch::Result>{};
  }
};

TEST(StreamTurn, CancelStopsTheWholeTurn) {
  // During a repair call under a derived id: the repair stops and nothing follows it.
  Fixture f;
  f.engine->replies = {Reply("insertAfterSelection", "HTML"), testing::kBlock};
  std::optional<bool> cancelledDuringRepair;
  f.engine->onCall = [&](const testing::RecordedCall& call) {
    if (call.streamID == "s2-content-retry") cancelledDuringRepair = f.service->CancelStream("s2");
  };
  auto repaired = f.service->StreamChatWithIDJSON(Context::Background(), "s2", Request("escribe algo"), nullptr);
  ASSERT_TRUE(cancelledDuringRepair.has_value());
  EXPECT_TRUE(*cancelledDuringRepair);
  ASSERT_FALSE(repaired);
  EXPECT_TRUE(repaired.error().IsCanceled());
  EXPECT_EQ(f.engine->Calls().size(), 2u);

  // A main call blocked until its id is cancelled fails the turn.
  Fixture g;
  g.engine->replies = {testing::kBlock};
  std::thread canceller([&] {
    while (g.engine->Streams().Active() == 0) std::this_thread::yield();
    EXPECT_TRUE(g.service->CancelStream("s3"));
  });
  auto out = g.service->StreamChatWithIDJSON(Context::Background(), "s3", Request("hola"), nullptr);
  canceller.join();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "context canceled");
  EXPECT_FALSE(g.service->CancelStream("s3"));  // the turn is over

  // While researching, before any model call: found, and no model is asked.
  auto engine = std::make_shared<FakeEngine>();
  auto backend = std::make_shared<CancellingSearcher>();
  auto searcher = std::make_shared<websearch::MultiSearcher>(std::vector<std::shared_ptr<const websearch::Searcher>>{backend},
                                                             std::vector<std::shared_ptr<const websearch::Searcher>>{backend});
  Service service(engine, searcher);
  backend->cancel = [&] { return service.CancelStream("s4"); };
  auto researching = service.StreamChatWithIDJSON(Context::Background(), "s4", Request("investiga el cacao"), nullptr);
  ASSERT_TRUE(backend->cancelled.has_value());
  EXPECT_TRUE(*backend->cancelled);
  ASSERT_FALSE(researching);
  EXPECT_TRUE(researching.error().IsCanceled());
  EXPECT_TRUE(engine->Calls().empty());
}

TEST(ChatTurn, CurrentDataWithoutEvidenceIsRefusedAsAnAnswer) {
  Fixture f({}, "ddg returned 503: x");
  f.engine->replies = {Reply("replaceDocument", "<p>El marcador fue 3-1 y el calendario sigue así.</p>")};
  auto result = Decode(f.service->ChatJSON(
      Context::Background(), Request("resultados de la liga de hoy", R"({"title":"t","excerpt":"mi documento"})")));
  EXPECT_THAT(f.engine->Calls()[0].request.system, HasSubstr("===== VERIFICACION WEB NO DISPONIBLE ====="));
  ASSERT_TRUE(result.action);
  EXPECT_EQ(result.action->mode, "answer");
  EXPECT_EQ(result.action->note, "Verificación web insuficiente");
  EXPECT_FALSE(result.action->compiledDocument);
  EXPECT_THAT(result.content, HasSubstr("No se pudo verificar esta información"));
}

TEST(ChatTurn, EvidenceBecomesSourcesAndCompileInput) {
  std::vector<websearch::Result> results = {
      {"Informe oficial", "https://datos.gob.mx/lince", "", std::string(700, 'l') + " lince", 1, "duckduckgo"}};
  Fixture f(results);
  f.engine->replies = {Reply("insertAfterSelection", "<p>El lince ibérico habita en la península.</p>")};
  auto result = Decode(f.service->ChatJSON(Context::Background(), Request("datos sobre el lince")));
  EXPECT_THAT(f.engine->Calls()[0].request.system, HasSubstr("INFORMACION DE INTERNET"));
  EXPECT_THAT(result.action->content,
              HasSubstr("<h3>Fuentes verificadas</h3><ul><li><a href=\"https://datos.gob.mx/lince\">Informe oficial</a>"));
  EXPECT_EQ(f.backend->Queries()[0], "datos sobre el lince fuentes confiables");
}

}  // namespace
}  // namespace nuvra::ai::chat
