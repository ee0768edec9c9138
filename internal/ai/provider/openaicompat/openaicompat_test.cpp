/*
 * Checks addresses and keys, request bodies, stream reading and model lists by direct calls, then
 * runs the Provider over HTTP against a loopback server. Stream bodies for the direct calls are
 * built with Delta and mostly read through RunSSE. In ProviderTest the server's handlers answer
 * from the fixture's fields and record what they received, so a test sets the fields, calls the
 * Provider and then reads the records. The test of the time limit uses a manual clock and a step
 * gate instead of real pauses.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "internal/ai/provider/openaicompat/model_list.h"
#include "internal/ai/provider/openaicompat/provider.h"
#include "internal/ai/provider/openaicompat/sse.h"
#include "internal/platform/http/client.h"
#include "internal/testing/loopback_server.h"
#include "internal/testing/step_clock.h"

namespace nuvra::ai::provider::openaicompat {
namespace {

using namespace std::chrono_literals;
using domain::ChatMessage;
using domain::ChatRequest;

TEST(SpecTest, JoinsAddresses) {
  struct Case {
    std::string base, path, want;
  };
  // The base may carry a path of its own, which is kept in front of ModelsPath. A blank path falls
  // back to "/v1/models", and an empty base gives an empty address whatever the path is.
  std::vector<Case> cases = {
      {"http://127.0.0.1:8080/v1//", "models", "http://127.0.0.1:8080/v1/models"},
      {"  http://h:1  ", "", "http://h:1/v1/models"},
      {"http://h/zen/go/v1", "/models", "http://h/zen/go/v1/models"},
      {"", "/models", ""},
  };
  for (const auto& c : cases) {
    Spec s{.BaseURL = c.base, .ModelsPath = c.path};
    EXPECT_EQ(s.ModelsURL(), c.want) << c.base;
  }
  Spec chat{.BaseURL = "http://h/", .ChatPath = " chat/completions "};
  EXPECT_EQ(chat.ChatURL(), "http://h/chat/completions");
  // ChatPath is left unset here, so the default path is appended.
  EXPECT_EQ(Spec{.BaseURL = "http://h"}.ChatURL(), "http://h/v1/chat/completions");
}

TEST(SpecTest, KeyFunctionThenEnvironment) {
  // The environment belongs to the whole process, so the variable is removed again below before
  // the checks that expect no key. The padding shows that a key from the environment comes out
  // trimmed.
  setenv("NUVRA_TEST_KEY", "  from-env  ", 1);
  // The function answers with spaces only, which must count as no key and let the variable
  // through.
  Spec s{.APIKeyEnv = "NUVRA_TEST_KEY", .APIKeyFunc = [] { return std::string("   "); }};
  EXPECT_EQ(s.APIKey(), "from-env");
  s.APIKeyFunc = [] { return std::string(" stored "); };
  EXPECT_EQ(s.APIKey(), "stored");
  unsetenv("NUVRA_TEST_KEY");
  EXPECT_EQ(Spec{.APIKeyEnv = "NUVRA_TEST_KEY"}.APIKey(), "");
  EXPECT_EQ(Spec{}.APIKey(), "");
}

// The cap depends on both row and model. With the nuvra row 4096 becomes 3200 for the focus model,
// whose name matches despite its spaces and capitals, and 3000 becomes 2200 for another model. A
// request of 1500 lies under the cap and stays as it is, and the openai row passes 5000 unchanged.
TEST(RequestBodyTest, CapsOutputTokensOnlyForTheManagedRuntime) {
  struct Case {
    std::string row, model;
    int64_t requested;
    std::string wantFragment;  // empty: no max_tokens key
  };
  std::vector<Case> cases = {
      {"nuvra", " Nuvra-Focus-V1 ", 4096, "\"max_tokens\":3200"},
      {"nuvra", "other", 3000, "\"max_tokens\":2200"},
      {"nuvra", "other", 1500, "\"max_tokens\":1500"},
      {"openai", "gpt", 5000, "\"max_tokens\":5000"},
      {"nuvra", "other", 0, ""},
      {"openai", "gpt", 0, ""},
  };
  for (const auto& c : cases) {
    ChatRequest req{.model = c.model, .messages = {{.role = "user", .content = "hi"}}, .maxTokens = c.requested};
    auto body = ChatBody(*BuiltinSpec(c.row), req, false);
    ASSERT_TRUE(body);
    // A request for 0 tokens means no limit was given, so the key must be absent rather than sent
    // as 0.
    if (c.wantFragment.empty())
      EXPECT_EQ(body->find("max_tokens"), std::string::npos) << *body;
    else
      EXPECT_NE(body->find(c.wantFragment), std::string::npos) << *body;
  }
}

TEST(RequestBodyTest, OptionalKeys) {
  ChatRequest req{.model = "m", .messages = {{.role = "user", .content = "hi"}}};
  // The whole text is compared, which fixes the key order and proves that unset options leave no
  // key behind.
  EXPECT_EQ(*ChatBody(*BuiltinSpec("openai"), req, false),
            R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":false})");
  req.temperature = 0.2;
  req.topP = 0.9;
  // stream_options goes with stream being true, and the thinking entry comes from ThinkingDisabled
  // in the deepseek row.
  EXPECT_EQ(*ChatBody(*BuiltinSpec("deepseek"), req, true),
            R"({"model":"m","messages":[{"role":"user","content":"hi"}],"stream":true,)"
            R"("stream_options":{"include_usage":true},"temperature":0.2,"top_p":0.9,"thinking":{"type":"disabled"}})");
}

TEST(NormalizeMessagesTest, Table) {
  struct Case {
    std::string name;
    ChatRequest request;
    std::string want;  // JSON of the list
  };
  // Roles are matched without regard to case. An unknown role turns into "user", but a blank one
  // drops the message. Only data: images are kept, so a message with no text and just a remote
  // image has nothing left and disappears, while text beside a remote image survives.
  std::vector<Case> cases = {
      {"system first, trimmed", {.messages = {{.role = "user", .content = " hi "}}, .system = "  be brief "},
       R"([{"role":"system","content":"be brief"},{"role":"user","content":"hi"}])"},
      {"unknown role becomes user", {.messages = {{.role = "Developer", .content = "x"}}},
       R"([{"role":"user","content":"x"}])"},
      {"blank role dropped", {.messages = {{.role = "  ", .content = "x"}, {.role = "TOOL", .content = "t"}}},
       R"([{"role":"tool","content":"t"}])"},
      {"empty content dropped", {.messages = {{.role = "assistant", .content = "  "}}}, "[]"},
      {"only a remote image is dropped",
       {.messages = {{.role = "user", .content = "", .imageDataURLs = {"https://x/y.png"}}}}, "[]"},
      {"data image without text",
       {.messages = {{.role = "user", .content = "", .imageDataURLs = {" data:image/png;base64,AAAA "}}}},
       R"([{"role":"user","content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA","detail":"low"}}]}])"},
      {"text then images, others skipped",
       {.messages = {{.role = "user", .content = "see", .imageDataURLs = {"http://a", "data:image/jpeg;base64,B"}}}},
       R"([{"role":"user","content":[{"type":"text","text":"see"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,B","detail":"low"}}]}])"},
  };
  for (const auto& c : cases) {
    auto got = json::Marshal(NormalizeMessages(c.request));
    ASSERT_TRUE(got);
    // An empty list may be marshalled as "null", so that spelling is treated as "[]" before
    // comparing.
    EXPECT_EQ(*got == "null" ? "[]" : *got, c.want) << c.name;
  }
}

// The unit follows the size of the value, and trailing zeros are dropped: 1500 microseconds print
// as "1.5ms", and 62500 ms split into one minute and 2.5 seconds.
TEST(FormatDurationTest, GoForm) {
  EXPECT_EQ(FormatDuration(1250ms), "1.25s");
  EXPECT_EQ(FormatDuration(850ms), "850ms");
  EXPECT_EQ(FormatDuration(std::chrono::microseconds(1500)), "1.5ms");
  EXPECT_EQ(FormatDuration(62500ms), "1m2.5s");
  EXPECT_EQ(FormatDuration(std::chrono::nanoseconds(0)), "0s");
}

// ---------------------------------------------------------------------------
// Server-sent events

struct SSEOutcome {
  // Chunk texts as the sink got them, untrimmed and in order; they stay filled even when the read
  // ends in failure.
  std::vector<std::string> chunks;
  Result<domain::ChatResult> result;
};

// Runs ReadSSE over a body held in memory, with a sink that accepts every chunk. The sink also
// checks that each chunk carries the provider and model passed in and is not marked done.
SSEOutcome RunSSE(const std::string& body) {
  platform::http::StringReader r(body);
  // The result member needs a starting value, so it holds a placeholder failure until ReadSSE
  // returns.
  SSEOutcome out{{}, Fail(Error("unset"))};
  out.result = ReadSSE(r, "lmstudio", "m", [&](const port::StreamChunk& c) -> Status {
    EXPECT_EQ(c.provider, "lmstudio");
    EXPECT_EQ(c.model, "m");
    EXPECT_FALSE(c.done);
    out.chunks.push_back(c.content);
    return Ok();
  });
  return out;
}

// The text is pasted into the JSON without escaping. A newline must therefore be passed as
// backslash and n, as in Delta("\\n"); a raw one would split the data line in two.
std::string Delta(const std::string& text) {
  return R"(data: {"choices":[{"delta":{"content":")" + text + R"("}}]})" "\n";
}

TEST(ReadSSETest, BodyTable) {
  struct Case {
    std::string name, body;
    std::vector<std::string> chunks;
    std::string content;  // empty: failure expected with `error`
    std::string error;
  };
  // Chunks reach the sink untouched while the final content is trimmed, so " a " is delivered as
  // is and ends as "a". Blank deltas are delivered and counted too, which explains "after 2
  // chunks" in the failure text. A [DONE] line does not stop the reading, and a last line without
  // a newline is still used. A server error fails the read even after a chunk has gone out.
  std::vector<Case> cases = {
      {"done is skipped and reading goes on", Delta("He") + "data: [DONE]\n" + "data:[DONE]\n" + Delta("llo"),
       {"He", "llo"}, "Hello", ""},
      {"CRLF and noise lines", ": comment\r\nevent: message\r\n data: {\"x\":1}\r\n" + Delta(" a ") + "\r\n",
       {" a "}, "a", ""},
      {"broken JSON skipped", "data: {\"choices\":[{\"delta\":\n" + Delta("ok"), {"ok"}, "ok", ""},
      {"two choices, delta wins over message",
       R"(data: {"choices":[{"delta":{"content":"A"},"message":{"content":"X"}},{"message":{"content":"B"}}]})" "\n",
       {"A", "B"}, "AB", ""},
      {"no trailing newline and no DONE", Delta("x").substr(0, Delta("x").size() - 1), {"x"}, "x", ""},
      {"blank deltas only", Delta("  ") + Delta("\\n"), {"  ", "\n"}, "",
       "lmstudio stream returned empty content after 2 chunks"},
      {"server error", Delta("a") + R"(data: {"error":{"message":"overloaded"}})" "\n", {"a"}, "",
       "lmstudio stream error: overloaded"},
      {"error with empty message is ignored", R"(data: {"error":{"message":""}})" "\n" + Delta("z"), {"z"}, "z", ""},
  };
  for (const auto& c : cases) {
    auto out = RunSSE(c.body);
    EXPECT_EQ(out.chunks, c.chunks) << c.name;
    if (c.content.empty()) {
      // The assertion must stop the test here, since error() below is meaningful only for a failed
      // result.
      ASSERT_FALSE(out.result) << c.name;
      EXPECT_EQ(out.result.error().Message(), c.error) << c.name;
    } else {
      ASSERT_TRUE(out.result) << c.name << ": " << out.result.error().Message();
      EXPECT_EQ(out.result->content, c.content) << c.name;
      EXPECT_EQ(out.result->provider, "lmstudio");
    }
  }
}

TEST(ReadSSETest, UsageAndTimingsFromLastRecords) {
  // The usage and timings records have no choices and arrive between two deltas. Their numbers
  // must last until the end, and the delta after them must still be added to the content.
  auto out = RunSSE(Delta("hi") + R"(data: {"choices":[],"usage":{"prompt_tokens":12,"completion_tokens":3}})" "\n" +
                    R"(data: {"choices":[],"timings":{"predicted_ms":1234.9}})" "\n" + Delta("!"));
  ASSERT_TRUE(out.result);
  EXPECT_EQ(out.result->content, "hi!");
  EXPECT_EQ(out.result->inputTokens, 12);
  EXPECT_EQ(out.result->outputTokens, 3);
  // 1234.9 is cut to whole milliseconds, not rounded up to 1235.
  EXPECT_EQ(out.result->generationMs, 1234);
}

TEST(ReadSSETest, HugeTimingSaturates) {
  auto out = RunSSE(Delta("hi") + R"(data: {"choices":[],"timings":{"predicted_ms":1e300}})" "\n");
  ASSERT_TRUE(out.result);
  // 1e300 is far outside int64_t, and converting such a double directly is undefined in C++, so
  // the value must be clamped to the maximum first.
  EXPECT_EQ(out.result->generationMs, std::numeric_limits<int64_t>::max());
}

TEST(ReadSSETest, SinkFailureAndOverlongLine) {
  // Two deltas are available but the sink refuses the first. One call proves that reading stops
  // there, and the sink's own message comes back without a prefix.
  platform::http::StringReader r(Delta("a") + Delta("b"));
  int calls = 0;
  auto res = ReadSSE(r, "p", "m", [&](const port::StreamChunk&) -> Status {
    ++calls;
    return Fail(Error("client gone"));
  });
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Message(), "client gone");
  EXPECT_EQ(calls, 1);

  // The line holds 6 + 1048576 + 10 = 1048592 bytes before its newline, just over 1 MiB. It must
  // fail as a read error instead of being skipped like broken JSON.
  platform::http::StringReader big("data: " + std::string((1 << 20) + 10, 'x') + "\n");
  auto longLine = ReadSSE(big, "p", "m", nullptr);
  ASSERT_FALSE(longLine);
  EXPECT_TRUE(longLine.error().Message().starts_with("p stream read: ")) << longLine.error().Message();
}

// ---------------------------------------------------------------------------
// Model lists

std::vector<std::string> Ids(const std::vector<domain::LocalModel>& models) {
  std::vector<std::string> ids;
  // Keeps the order of the models, so comparisons against a list of ids check the order as well.
  for (const auto& m : models) ids.push_back(m.id);
  return ids;
}

TEST(ParseModelListTest, ShapeTable) {
  struct Case {
    std::string name, payload;
    std::vector<std::string> ids;
  };
  // A non-empty list wins over the object that holds it, while an empty list leaves that object as
  // the model. An object under "result" is taken as the model itself, even if it has a list
  // inside. In an array, objects holding lists are expanded in place, but an array directly inside
  // the array is skipped.
  std::vector<Case> cases = {
      {"openai list", R"({"object":"list","data":[{"id":"a","object":"model"},{"id":"b"}]})", {"a", "b"}},
      {"nested container", R"({"data":{"models":[{"id":"inner"}]}})", {"inner"}},
      {"outer model with a non-empty list", R"({"id":"outer","data":[{"id":"x"}]})", {"x"}},
      {"outer model with an empty list", R"({"id":"outer","data":[]})", {"outer"}},
      {"object under result is itself the model", R"({"result":{"name":"r","models":[{"id":"no"}]}})", {"r"}},
      {"array flattens nested lists", R"([{"models":[{"id":"m1"},{"id":"m2"}]},{"id":"m3"}])", {"m1", "m2", "m3"}},
      {"non-objects skipped", R"([1,[{"id":"deep"}],"s",{"id":"ok"}])", {"ok"}},
      {"blank id dropped", R"([{"id":"  "},{"id":"kept"}])", {"kept"}},
      {"path gives the id", R"([{"path":"models/qwen/chat-7b.q4.gguf"}])", {"chat-7b.q4"}},
      {"unexpected shape", R"({"status":"ok"})", {}},
      {"bare value", "42", {}},
  };
  for (const auto& c : cases) {
    auto models = ParseModelList(std::string_view(c.payload), "lmstudio", "server");
    ASSERT_TRUE(models) << c.name;
    EXPECT_EQ(Ids(*models), c.ids) << c.name;
  }
  // Text that is not JSON is a failure, unlike valid JSON without models, such as 42 above, which
  // succeeds with an empty list.
  EXPECT_FALSE(ParseModelList(std::string_view("not json"), "lmstudio", "server"));
  // A JSON string holding JSON text is decoded first.
  auto wrapped = ParseModelList(json::Value(R"({"data":[{"id":"w"}]})"), "lmstudio", "cli");
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(Ids(*wrapped), std::vector<std::string>{"w"});
}

TEST(ParseModelListTest, FieldsOfOneModel) {
  // Values come in mixed JSON types on purpose: the context length is a string that must become a
  // number, and the parameter count is a number that must become text.
  auto m = ParseOpenAICompatibleModel(*json::Parse(R"({"id":"qwen-7b","size":5000000,"contextLength":"8192",
      "architecture":" qwen2 ","quant":"Q4_K_M","parameterCount":7.5,"type":"llm"})"),
                                      "lmstudio", "server");
  EXPECT_EQ(m.id, "qwen-7b");
  EXPECT_FALSE(m.name.empty());
  // A number under "size" is taken over as plain digits; only the byte-count keys go through
  // HumanizeBytes.
  EXPECT_EQ(m.size, "5000000");
  EXPECT_EQ(m.contextWindow, 8192);
  EXPECT_EQ(m.family, "qwen2");
  // The payload has no description, so the trimmed family takes its place.
  EXPECT_EQ(m.description, "qwen2");
  EXPECT_EQ(m.quantization, "Q4_K_M");
  EXPECT_EQ(m.parameters, "7.5");
  EXPECT_EQ(m.state, "ready");
  EXPECT_TRUE(m.ready && m.installed);
  EXPECT_EQ(m.supports, (std::vector<std::string>{"chat", "rewrite", "summary", "correction"}));

  // Uses alternative key names and the "cli" source. Both context values lead to 8192 once the
  // fraction is dropped, from the text "8192.0" as well as from the number 8192.7.
  auto cli = ParseOpenAICompatibleModel(
      *json::Parse(R"({"modelKey":"e","sizeBytes":5000000,"contextLength":"8192.0","context_length":8192.7,
                      "modelType":"Text-Embeddings","displayName":"Embed"})"),
      "lmstudio", "cli");
  EXPECT_EQ(cli.size, domain::HumanizeBytes(5000000));
  EXPECT_EQ(cli.contextWindow, 8192);
  EXPECT_EQ(cli.supports, std::vector<std::string>{"embedding"});
  // The source decides the state here; nothing in the payload speaks of readiness.
  EXPECT_EQ(cli.state, "unavailable");
  EXPECT_FALSE(cli.ready);
  EXPECT_EQ(cli.name, "Embed");
}

// ---------------------------------------------------------------------------
// The provider against a loopback server

class ProviderTest : public ::testing::Test {
 protected:
  // The handlers capture the fixture and read its fields when a request arrives, so a test can
  // change a status or reply after the server has started. The routes are registered before Start.
  void SetUp() override {
    auto& s = srv.server();
    s.Get("/v1/models", [this](const httplib::Request& req, httplib::Response& res) {
      lastAuth = req.get_header_value("Authorization");
      if (modelsStatus != 200) {
        res.status = modelsStatus;
        // The padding and the length let a test check that an error body is both trimmed and cut
        // short.
        res.set_content(" " + std::string(3000, 'e') + " ", "text/plain");
        return;
      }
      res.set_content(R"({"object":"list","data":[{"id":"GLM-5.1"},{"id":"glm-9"}]})", "application/json");
    });
    s.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
      lastBody = req.body;
      lastAuth = req.get_header_value("Authorization");
      lastAccept = req.get_header_value("Accept");
      // One route serves both kinds of chat, told apart by this text in the body. The match relies
      // on the request JSON having no space after the colon.
      if (req.body.find("\"stream\":true") != std::string::npos) {
        res.set_chunked_content_provider("text/event-stream", [this](size_t, httplib::DataSink& sink) {
          for (size_t i = 0; i < streamParts.size(); ++i) {
            // In stepped mode part i is held back until the test opens step i. Returning false
            // breaks the response off, so a failed wait or a stopping server does not leave the
            // handler hanging.
            if (streamInSteps && !steps.WaitFor(static_cast<int>(i), srv)) return false;
            if (srv.Stopping() || !sink.is_writable()) return false;
            sink.write(streamParts[i].data(), streamParts[i].size());
          }
          // Marks the end of the chunked body. Without it httplib would call this provider again
          // and the parts would be sent a second time.
          sink.done();
          return true;
        });
        return;
      }
      res.status = chatStatus;
      res.set_content(chatReply, "application/json");
    });
    srv.Start();
  }

  // Builds a new pair of clients at each call. Only the chat client reads the manual clock, so its
  // limit runs out by Advance and not by real time. Log lines are collected in logs, where tests
  // search them.
  port::Transport Transport(std::chrono::milliseconds chatTimeout = 180000ms) {
    port::Transport t;
    t.discovery = std::make_shared<platform::http::Client>(platform::http::ClientOptions{.timeout = 5000ms});
    t.chat = std::make_shared<platform::http::Client>(
        platform::http::ClientOptions{.timeout = chatTimeout, .now = clock.Reader()});
    t.logf = [this](std::string_view line) { logs.emplace_back(line); };
    return t;
  }

  // Points a built-in row at the loopback server. Both paths are overwritten because some rows use
  // "/models" and "/chat/completions", while the handlers are registered under "/v1".
  Spec Row(const std::string& id, std::string key = "sk-test") {
    Spec s = *BuiltinSpec(id);
    s.BaseURL = srv.Url();
    s.ModelsPath = "/v1/models";
    s.ChatPath = "/v1/chat/completions";
    // Replaces the row's own variable, so a key set on the developer's machine cannot change the
    // outcome when a test passes an empty key.
    s.APIKeyEnv = "NUVRA_TEST_UNSET_KEY";
    s.APIKeyFunc = [key] { return key; };
    return s;
  }

  // Declared before the server, whose handlers use them. With streamInSteps, part i goes out once the test opened step i.
  bool streamInSteps = false;
  nuvra::testing::StepGate steps;
  nuvra::testing::ManualSteadyClock clock;  // the chat client's time limits
  nuvra::testing::LoopbackServer srv;
  // Any value other than 200 makes the models route answer with the long plain-text body.
  int modelsStatus = 200;
  int chatStatus = 200;
  std::string chatReply;
  std::vector<std::string> streamParts;
  // Taken from the latest request and overwritten by the next; the models route sets only
  // lastAuth.
  std::string lastBody, lastAuth, lastAccept;
  std::vector<std::string> logs;
};

TEST_F(ProviderTest, DiscoverRecords) {
  Spec noKey = Row("openai", "");
  // The error text quotes the variable's name, so the real one is put back and then unset to make
  // sure that no key is found.
  noKey.APIKeyEnv = "OPENAI_API_KEY";
  unsetenv("OPENAI_API_KEY");
  auto missing = Provider(noKey, Transport()).Discover(Context::Background());
  // A missing key is reported as "unavailable" with source "missing", apart from the "error" state
  // that an empty base address or a refused request gives below.
  EXPECT_EQ(missing.provider.state, "unavailable");
  EXPECT_EQ(missing.provider.source, "missing");
  EXPECT_EQ(missing.provider.error, "Configura OPENAI_API_KEY para cargar modelos");
  EXPECT_EQ(missing.provider.name, "OpenAI");
  EXPECT_TRUE(missing.models.empty());

  Spec noBase = Row("openai");
  // A single space is enough, because the base address is trimmed before it is tested for being
  // empty.
  noBase.BaseURL = " ";
  auto empty = Provider(noBase, Transport()).Discover(Context::Background());
  EXPECT_EQ(empty.provider.state, "error");
  EXPECT_EQ(empty.provider.error, "OpenAI base URL is empty");

  Spec oc = Row("opencode-go");
  // Row starts from BuiltinSpec, which has no allow-list, so the list is borrowed from CloudSpec.
  // The key function can be null, as nothing else of that Spec is used.
  oc.AllowedModels = CloudSpec("opencode-go", nullptr)->AllowedModels;
  auto listed = Provider(oc, Transport()).Discover(Context::Background());
  EXPECT_EQ(listed.provider.state, "ready");
  EXPECT_EQ(listed.provider.source, "api-key");
  EXPECT_TRUE(listed.provider.available);
  EXPECT_EQ(listed.provider.host, srv.Url());
  // "GLM-5.1" passes the list's "glm-5.1", so case is ignored and the server's spelling is kept.
  // "glm-9" is not on the list and is dropped.
  EXPECT_EQ(Ids(listed.models), std::vector<std::string>{"GLM-5.1"});
  EXPECT_EQ(lastAuth, "Bearer sk-test");

  modelsStatus = 401;
  auto denied = Provider(Row("opencode-go"), Transport()).Discover(Context::Background());
  EXPECT_EQ(denied.provider.state, "error");
  // The body is one space followed by 3000 letters. Its first 2048 bytes are that space and 2047
  // letters, and trimming removes the space.
  EXPECT_EQ(denied.provider.error, "opencode go api returned 401 Unauthorized: " + std::string(2047, 'e'));
}

TEST_F(ProviderTest, ChatReplies) {
  struct Case {
    int status;
    std::string reply, wantContent, wantError;
  };
  // An error object with an empty message does not count as an error, so the reply beside it is
  // used. Zero token counts and timings are valid. Messages start with the lower-cased display
  // name, "lm studio", not with the id.
  std::vector<Case> cases = {
      {200, R"({"choices":[{"message":{"content":" hola "}}],"usage":{"prompt_tokens":0,"completion_tokens":0},"timings":{"predicted_ms":0}})",
       "hola", ""},
      {200, "{}", "", "lm studio chat returned no choices"},
      {200, R"({"error":{"message":""},"choices":[{"message":{"content":"ok"}}]})", "ok", ""},
      {200, R"({"error":{"message":"quota"}})", "", "lm studio error: quota"},
      {200, R"({"choices":[{"message":{"content":"  "}}]})", "", "lm studio chat returned an empty response"},
      {200, "not json", "", "lm studio decode error: "},
      {500, "  boom  ", "", "lm studio chat returned 500 Internal Server Error: boom"},
  };
  Provider p(Row("lmstudio"), Transport());
  ChatRequest req{.provider = "lmstudio", .model = "m", .messages = {{.role = "user", .content = "secret prompt"}}};
  // One Provider serves all cases, so a failed reply must not affect the next call.
  for (const auto& c : cases) {
    chatStatus = c.status;
    chatReply = c.reply;
    auto r = p.Chat(Context::Background(), req);
    if (c.wantError.empty()) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(r->content, c.wantContent);
      EXPECT_EQ(r->provider, "lmstudio");
      EXPECT_EQ(r->inputTokens, 0);
      EXPECT_EQ(r->generationMs, 0);
    } else {
      ASSERT_FALSE(r);
      // Only the start is compared, since the decode error goes on with the parser's own words.
      EXPECT_TRUE(r.error().Message().starts_with(c.wantError)) << r.error().Message();
    }
  }
  EXPECT_EQ(lastAuth, "Bearer sk-test");
  EXPECT_EQ(lastAccept, "application/json");
  // A model name of spaces only must be refused.
  EXPECT_FALSE(p.Chat(Context::Background(), ChatRequest{.model = " "}));
  // The lines of all the calls above are searched: neither the prompt, nor the key, nor the reply
  // text may reach the log.
  for (const auto& line : logs) {
    EXPECT_EQ(line.find("secret prompt"), std::string::npos);
    EXPECT_EQ(line.find("sk-test"), std::string::npos);
    EXPECT_EQ(line.find("hola"), std::string::npos);
  }
  // The first line names the payload's size in place of its content.
  EXPECT_TRUE(logs.front().starts_with("lm studio POST /v1/chat/completions model=m payload_bytes="));
}

TEST_F(ProviderTest, ChatTransportFailure) {
  Spec s = Row("deepseek");
  // Port 1 on the loopback address is expected to have no listener, so the connection fails
  // without leaving the machine.
  s.BaseURL = "http://127.0.0.1:1";
  auto r = Provider(s, Transport()).Chat(Context::Background(), ChatRequest{.model = "m", .system = "x"});
  ASSERT_FALSE(r);
  // The text after the address depends on the system, so only the part up to it is compared.
  EXPECT_TRUE(r.error().Message().starts_with("deepseek http error: Post \"http://127.0.0.1:1/v1/chat/completions\": "))
      << r.error().Message();
}

TEST_F(ProviderTest, StreamDeliversDeltasAndOutlivesTheTotalLimit) {
  streamParts = {Delta("Hola"), Delta(", "), Delta("mundo"), "data: [DONE]\n"};
  streamInSteps = true;
  // 40 ms pass after each delta: every pause is shorter than the client's
  // limit, the whole stream longer.
  Provider p(Row("lmstudio"), Transport(60ms));
  std::vector<std::string> got;
  auto r = p.Stream(Context::Background(), ChatRequest{.model = "m", .messages = {{.role = "user", .content = "q"}}},
                    [&](const port::StreamChunk& c) -> Status {
                      got.push_back(c.content);
                      // Three deltas move the clock by 120 ms in total, past the 60 ms limit,
                      // while each single pause of 40 ms stays below it. The stream must therefore
                      // be limited by its pauses, not its length.
                      clock.Advance(40ms);
                      // Opened only after the clock has moved: the first delta opens step 1, which
                      // releases ", ", and the third opens step 3, which releases the [DONE] line.
                      // Swapping the two calls would let a part arrive before its pause.
                      steps.Open(static_cast<int>(got.size()));
                      return Ok();
                    });
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->content, "Hola, mundo");
  EXPECT_EQ(r->provider, "lmstudio");
  EXPECT_EQ(got, (std::vector<std::string>{"Hola", ", ", "mundo"}));
  EXPECT_EQ(lastAccept, "text/event-stream");
  EXPECT_NE(lastBody.find(R"("stream_options":{"include_usage":true})"), std::string::npos);
}

TEST_F(ProviderTest, StreamErrors) {
  Provider p(Row("lmstudio"), Transport());
  ChatRequest req{.model = "m", .messages = {{.role = "user", .content = "q"}}};
  // A default request has no model and fails with this message, even with a null sink.
  EXPECT_EQ(p.Stream(Context::Background(), ChatRequest{}, nullptr).error().Message(), "lm studio stream requires a model");
  streamParts = {"data: {\"choices\":[]}\n"};
  auto empty = p.Stream(Context::Background(), req, nullptr);
  ASSERT_FALSE(empty);
  // A record with an empty choices list is valid but adds no chunk. This message comes from the
  // stream reader and starts with the id "lmstudio", while the Provider's own messages start with
  // "lm studio".
  EXPECT_EQ(empty.error().Message(), "lmstudio stream returned empty content after 0 chunks");
  Spec down = Row("lmstudio");
  down.BaseURL = "http://127.0.0.1:1";
  auto http = Provider(down, Transport()).Stream(Context::Background(), req, nullptr);
  ASSERT_FALSE(http);
  // A failed connection has its own wording for streams, "stream http error", unlike the "http
  // error" of a plain chat.
  EXPECT_TRUE(http.error().Message().starts_with("lm studio stream http error: Post ")) << http.error().Message();
}

}  // namespace
}  // namespace nuvra::ai::provider::openaicompat
