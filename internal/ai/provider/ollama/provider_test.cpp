/*
 * Checks the Ollama provider at two levels. The first tests call ChatBody and ReadOllamaNDJSON
 * directly and compare exact JSON and chunks. The others run a whole Provider against a loopback
 * HTTP server whose replies are plain fixture fields, set by a test before a call, and which
 * records the last request it got. Endpoints where nothing listens and a replaced PATH stand for a
 * stopped or absent Ollama.
 */
#include "internal/ai/provider/ollama/provider.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/platform/http/client.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "internal/testing/loopback_server.h"

namespace nuvra::ai::provider::ollama {
namespace {

using namespace std::chrono_literals;
using domain::ChatRequest;
namespace http = platform::http;

ChatRequest Hello(std::string model = "llama3:8b") {
  return {.model = std::move(model), .messages = {{.role = "user", .content = "hola"}}};
}

// Compares whole bodies as text, so key order and left-out keys are checked along with the values.
TEST(OllamaBodyTest, OptionsAndKeepAlive) {
  struct Case {
    std::string name;
    ChatRequest request;
    bool stream;
    std::string keepAlive, want;
  };
  auto capped = Hello();
  capped.maxTokens = 512;
  auto all = Hello();
  all.temperature = 0.7;
  all.topP = 0.9;
  all.maxTokens = 100;
  auto image = Hello();
  // Only the data URL shows up in the wanted body, after the text part; the https image is left
  // out.
  image.messages[0].imageDataURLs = {"data:image/png;base64,AAAA", "https://x/y.png"};
  std::vector<Case> cases = {
      {"nothing set", Hello(), false, "10m",
       R"({"model":"llama3:8b","messages":[{"role":"user","content":"hola"}],"stream":false,"keep_alive":"10m"})"},
      {"only a cap", capped, true, "10m",
       R"({"model":"llama3:8b","messages":[{"role":"user","content":"hola"}],"stream":true,)"
       R"("options":{"num_predict":512},"keep_alive":"10m"})"},
      {"all options, no keep-alive", all, false, "",
       R"({"model":"llama3:8b","messages":[{"role":"user","content":"hola"}],"stream":false,)"
       R"("options":{"num_predict":100,"temperature":0.7,"top_p":0.9}})"},
      {"image parts", image, false, "10m",
       R"({"model":"llama3:8b","messages":[{"role":"user","content":[{"type":"text","text":"hola"},)"
       R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA","detail":"low"}}]}],)"
       R"("stream":false,"keep_alive":"10m"})"},
  };
  for (const auto& c : cases) {
    auto body = ChatBody(c.request, c.stream, c.keepAlive);
    ASSERT_TRUE(body) << c.name;
    EXPECT_EQ(*body, c.want) << c.name;
  }
}

// Each row feeds one raw body to the reader and states the chunks that must have reached the sink,
// even where the reading ends in an error.
TEST(OllamaNDJSONTest, Table) {
  struct Case {
    std::string name, body;
    std::string wantContent;  // empty: failure expected
    std::string wantError;
    std::vector<std::string> wantChunks;
    // Zero by default, so rows that expect a failure can leave the counts out.
    int64_t wantIn = 0, wantOut = 0, wantGenMs = 0;
  };
  // The first row packs several rules together: an empty line is skipped, edge blanks reach the
  // sink but not the result, 2500999999 ns becomes 2500 ms, and the invalid last line does no harm
  // because reading stops at "done".
  std::vector<Case> cases = {
      {"deltas then done; nothing after done is read",
       "{\"message\":{\"role\":\"assistant\",\"content\":\" Hola\"}}\n"
       "\n"
       "{\"message\":{\"content\":\" mundo \"},\"done\":true,\"prompt_eval_count\":12,\"eval_count\":7,"
       "\"eval_duration\":2500999999}\n"
       "not json at all\n",
       "Hola mundo", "", {" Hola", " mundo "}, 12, 7, 2500},
      {"no done line: zero counts", "{\"message\":{\"content\":\"ok\"}}\r\n", "ok", "", {"ok"}, 0, 0, 0},
      {"a line of blanks fails to decode", "{\"message\":{\"content\":\"a\"}}\n   \n", "",
       "ollama stream decode: ", {"a"}},
      {"error line", "{\"message\":{\"content\":\"a\"}}\n{\"error\":\"model not found\"}\n", "",
       "ollama stream error: model not found", {"a"}},
      {"only blanks", "{\"message\":{\"content\":\" \"}}\n{\"message\":{\"content\":\"\\n\"},\"done\":true}\n", "",
       "ollama stream returned empty content after 2 chunks", {" ", "\n"}},
  };
  for (const auto& c : cases) {
    http::StringReader body(c.body);
    std::vector<std::string> chunks;
    auto got = ReadOllamaNDJSON(body, "m", [&](const port::StreamChunk& ch) {
      EXPECT_EQ(ch.provider, "ollama");
      EXPECT_EQ(ch.model, "m");
      // Holds even for text that came on the "done" line: the reader never marks a chunk as the
      // last one.
      EXPECT_FALSE(ch.done);
      chunks.push_back(ch.content);
      return Ok();
    });
    // Compared before the outcome is looked at, so failing rows also prove that earlier deltas
    // were delivered.
    EXPECT_EQ(chunks, c.wantChunks) << c.name;
    if (c.wantContent.empty()) {
      ASSERT_FALSE(got) << c.name;
      // Only the start is compared, because the decoder's own wording follows the prefix.
      EXPECT_TRUE(got.error().Message().starts_with(c.wantError)) << c.name << ": " << got.error().Message();
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(got->content, c.wantContent) << c.name;
    EXPECT_EQ(got->provider, "ollama");
    EXPECT_EQ(got->inputTokens, c.wantIn) << c.name;
    EXPECT_EQ(got->outputTokens, c.wantOut) << c.name;
    EXPECT_EQ(got->generationMs, c.wantGenMs) << c.name;
  }

  // A null sink must be accepted: the first line's text has nowhere to go and reading still moves
  // on to the second.
  http::StringReader blank("{\"message\":{\"content\":\"a\"}}\n  \n");
  auto failed = ReadOllamaNDJSON(blank, "m", nullptr);
  ASSERT_FALSE(failed);
  // The message quotes the line untrimmed, so its two spaces stand between "line=" and the
  // bracket.
  EXPECT_TRUE(failed.error().Message().ends_with("(line=  )")) << failed.error().Message();

  // Both lines are valid, so only the sink's refusal can end this reading.
  http::StringReader refused("{\"message\":{\"content\":\"a\"}}\n{\"message\":{\"content\":\"b\"}}\n");
  int calls = 0;
  auto stopped = ReadOllamaNDJSON(refused, "m", [&](const port::StreamChunk&) {
    ++calls;
    return Status(Fail(Error("sink closed")));
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().Message(), "sink closed");
  // One call proves that the second line was not offered after the refusal.
  EXPECT_EQ(calls, 1);
}

// Puts a temporary folder, holding the named fake programs, alone on PATH.
class FakeSearchPath {
 public:
  // The fake programs only need to exist and be executable, since discovery looks them up by name.
  explicit FakeSearchPath(const std::vector<std::string>& programs) {
    for (const auto& p : programs) {
      std::string path = dir_ / p;
      std::ofstream(path) << "#!/bin/sh\nexit 0\n";
      ::chmod(path.c_str(), 0755);
    }
    // Copied into a string before setenv runs, because the pointer from getenv may no longer be
    // valid afterwards.
    if (const char* old = getenv("PATH")) old_ = old;
    // Replaces PATH instead of adding to it, so an Ollama installed on the test machine can't be
    // found.
    setenv("PATH", dir_.path().c_str(), 1);
  }
  // Runs before dir_ is destroyed, so PATH no longer points at the folder when it goes away.
  ~FakeSearchPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  nuvra::testing::TempDir dir_;
  std::string old_;
};

// Holds the fake server, the replies it gives and what it last received. The handlers read these
// fields when a request arrives, so a test can change them between two calls without a restart.
class OllamaProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = srv.server();
    s.Get("/api/tags", [this](const httplib::Request&, httplib::Response& res) {
      res.status = tagsStatus;
      res.set_content(tagsReply, "application/json");
    });
    s.Post("/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
      lastBody = req.body;
      lastAccept = req.get_header_value("Accept");
      lastAuth = req.get_header_value("Authorization");
      // Chat and Stream share one address, so the request body decides which kind of reply to
      // give. chatStatus and chatReply play no part in the streamed one.
      if (req.body.find("\"stream\":true") != std::string::npos) {
        res.set_chunked_content_provider("application/x-ndjson", [this](size_t, httplib::DataSink& sink) {
          for (const auto& line : streamLines) {
            // Stops when the server is shutting down or the client has gone, so a broken stream
            // can't hold up the end of a test.
            if (srv.Stopping() || !sink.is_writable()) return false;
            sink.write(line.data(), line.size());
          }
          sink.done();
          return true;
        });
        return;
      }
      res.status = chatStatus;
      res.set_content(chatReply, "application/json");
    });
    s.Post("/api/generate", [this](const httplib::Request& req, httplib::Response& res) {
      lastBody = req.body;
      res.status = warmupStatus;
      // The blanks at both ends are there to show that error texts are trimmed. Being no JSON, the
      // text also shows that Warmup doesn't decode a reply.
      res.set_content(" model \"x\" not found ", "application/json");
    });
    srv.Start();
  }

  port::Transport Transport() {
    port::Transport t;
    t.discovery = std::make_shared<http::Client>(http::ClientOptions{.timeout = 5000ms});
    t.chat = std::make_shared<http::Client>(http::ClientOptions{.timeout = 180000ms});
    t.keepAlive = "10m";
    // Log lines are kept in order, so a test can look for one or check the last.
    t.logf = [this](std::string_view line) { logs.emplace_back(line); };
    return t;
  }
  Endpoints Here() { return {srv.Url("/api/tags"), srv.Url("/api/chat"), srv.Url("/api/generate")}; }
  // Addresses where nothing listens.
  static Endpoints Nowhere() {
    // Starting a server and stopping it again yields a port that was just free, which makes a
    // refused connection far more likely than with a fixed number.
    nuvra::testing::LoopbackServer closed;
    closed.Start();
    std::string base = closed.Url();
    closed.Stop();
    return {base + "/api/tags", base + "/api/chat", base + "/api/generate"};
  }

  nuvra::testing::LoopbackServer srv;
  int tagsStatus = 200, chatStatus = 200, warmupStatus = 200;
  std::string tagsReply, chatReply;
  std::vector<std::string> streamLines;
  std::string lastBody, lastAccept, lastAuth;
  std::vector<std::string> logs;
};

TEST_F(OllamaProviderTest, DiscoverMapsTags) {
  // Three tags for three rules: a blank name gives way to model, missing details stay empty, and a
  // tag with no usable name at all is dropped. Two models remain.
  tagsReply = R"({"models":[
    {"name":"  ","model":"llama3:8b","size":4661224676,
     "details":{"family":"","families":["llama","clip"],"parameter_size":"8.0B","quantization_level":"Q4_0","format":"gguf"}},
    {"name":"qwen2.5:7b","size":0,"details":{"family":" qwen2 "}},
    {"name":"","model":" "}
  ]})";
  auto d = Provider(Transport(), Here()).Discover(Context::Background());
  EXPECT_EQ(d.provider.state, "ready");
  EXPECT_TRUE(d.provider.available);
  EXPECT_EQ(d.provider.source, "server");
  // The host is the provider's fixed text although the request went to the loopback server.
  EXPECT_EQ(d.provider.host, "http://localhost:11434");
  EXPECT_EQ(d.provider.error, "");
  ASSERT_EQ(d.models.size(), 2u);
  const auto& a = d.models[0];
  EXPECT_EQ(a.id, "llama3:8b");
  // The expected name comes from the same helper, so this checks that it is applied to the id and
  // not how it formats.
  EXPECT_EQ(a.name, domain::PrettyModelName("llama3:8b"));
  EXPECT_EQ(a.family, "llama, clip");
  EXPECT_EQ(a.description, "gguf");
  EXPECT_EQ(a.size, domain::HumanizeBytes(4661224676));
  EXPECT_EQ(a.parameters, "8.0B");
  EXPECT_EQ(a.quantization, "Q4_0");
  EXPECT_EQ(a.provider, "ollama");
  EXPECT_EQ(a.state, "ready");
  EXPECT_TRUE(a.installed && a.ready);
  EXPECT_EQ(a.supports, (std::vector<std::string>{"chat", "rewrite", "summary", "correction"}));
  EXPECT_EQ(d.models[1].family, "qwen2");
  // A size of zero gives an empty text.
  EXPECT_EQ(d.models[1].size, "");
}

// Shows how the cause of a failed model list is chosen: cancellation goes first, then whether the
// program is on PATH.
TEST_F(OllamaProviderTest, DiscoveryStates) {
  struct Case {
    std::string name;
    bool onPath, reachable, canceled;
    std::string wantState, wantSource, wantError;
  };
  std::vector<Case> cases = {
      {"installed, not answering", true, false, false, "unavailable", "installed",
       "Ollama no responde en localhost:11434"},
      {"installed, answering 500", true, true, false, "unavailable", "installed",
       "Ollama no responde en localhost:11434"},
      {"not installed", false, false, false, "notInstalled", "missing", "Ollama no esta instalado"},
      {"cancelled", true, true, true, "error", "server", "context canceled"},
  };
  // Makes the reachable rows fail as well; with 200 the PATH search would never run.
  tagsStatus = 500;
  for (const auto& c : cases) {
    // Lives for one round of the loop, so the real PATH is back before the next row sets its own.
    FakeSearchPath path(c.onPath ? std::vector<std::string>{"ollama"} : std::vector<std::string>{});
    auto [ctx, cancel] = WithCancel(Context::Background());
    // Cancelled before the call begins, so the outcome doesn't depend on timing. The row has the
    // program on PATH and a server listening, and must still report the cancellation.
    if (c.canceled) cancel();
    auto d = Provider(Transport(), c.reachable ? Here() : Nowhere()).Discover(ctx);
    EXPECT_EQ(d.provider.state, c.wantState) << c.name;
    EXPECT_EQ(d.provider.source, c.wantSource) << c.name;
    // A cancelled request keeps the client's own text in front.
    EXPECT_TRUE(d.provider.error.ends_with(c.wantError)) << c.name << ": " << d.provider.error;
    if (!c.canceled) {
      EXPECT_EQ(d.provider.error, c.wantError) << c.name;
    }
    EXPECT_FALSE(d.provider.available) << c.name;
    EXPECT_TRUE(d.models.empty()) << c.name;
  }
}

// One Provider serves all rows, since nothing from one call may influence the next.
TEST_F(OllamaProviderTest, ChatRepliesAndFailures) {
  struct Case {
    std::string name;
    int status;
    std::string reply, wantContent, wantError;
  };
  // Four of the failing rows arrive with status 200, where only the body tells that something is
  // wrong. The last one shows the status line and the trimmed body in one message.
  std::vector<Case> cases = {
      {"message content", 200,
       R"({"message":{"role":"assistant","content":"  Hola  "},"done":true,"prompt_eval_count":0,"eval_count":5,"eval_duration":1999999})",
       "Hola", ""},
      {"response fallback", 200, R"({"message":{"content":""},"response":" desde response ","done":true})",
       "desde response", ""},
      {"no text", 200, R"({"message":{"content":" "},"done":false})", "",
       "ollama chat returned an empty response (done=false reason=\"\")"},
      {"error text", 200, R"({"error":"out of memory"})", "", "ollama error: out of memory"},
      {"not decodable", 200, "{", "", "ollama decode error: "},
      {"bad status", 503, "  busy \n", "", "ollama chat returned 503 Service Unavailable: busy"},
  };
  Provider p(Transport(), Here());
  for (const auto& c : cases) {
    chatStatus = c.status;
    chatReply = c.reply;
    auto req = Hello();
    // Set for all rows so that the recorded body and the log can be checked after the loop.
    req.temperature = 0.7;
    req.maxTokens = 512;
    auto got = p.Chat(Context::Background(), req);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      EXPECT_EQ(got->content, c.wantContent) << c.name;
      EXPECT_EQ(got->provider, "ollama");
      EXPECT_EQ(got->model, "llama3:8b");
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_TRUE(got.error().Message().starts_with(c.wantError)) << c.name << ": " << got.error().Message();
    }
  }
  // The recorded fields hold the last row's request, the one answered with 503; a request is the
  // same whatever its answer.
  EXPECT_EQ(lastAccept, "application/json");
  EXPECT_EQ(lastAuth, "");
  EXPECT_NE(lastBody.find(R"("options":{"num_predict":512,"temperature":0.7},"keep_alive":"10m")"), std::string::npos)
      << lastBody;
  // payload_bytes is compared with the size the server received, so the log must report the real
  // body.
  EXPECT_NE(std::find(logs.begin(), logs.end(),
                      "ollama POST /api/chat model=llama3:8b payload_bytes=" + std::to_string(lastBody.size()) +
                          " options=map[num_predict:512 temperature:0.7]"),
            logs.end());

  chatStatus = 200;
  // 2999999 ns must give 2 ms and not 3. The reply has no "done" key, which Chat accepts.
  chatReply = R"({"message":{"content":"x"},"prompt_eval_count":3,"eval_count":4,"eval_duration":2999999})";
  auto counted = p.Chat(Context::Background(), Hello());
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->inputTokens, 3);
  EXPECT_EQ(counted->outputTokens, 4);
  EXPECT_EQ(counted->generationMs, 2);

  // Two spaces count as no model, just like an empty name.
  auto noModel = p.Chat(Context::Background(), Hello("  "));
  ASSERT_FALSE(noModel);
  EXPECT_EQ(noModel.error().Message(), "ollama chat requires a model");
  auto down = Provider(Transport(), Nowhere()).Chat(Context::Background(), Hello());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().Message().starts_with("ollama http error: ")) << down.error().Message();
}

// Sends a reply in three pieces over real HTTP, where the table test above reads from a string.
TEST_F(OllamaProviderTest, StreamsNDJSON) {
  // The last line has empty content: it adds no chunk but still brings the counts.
  streamLines = {"{\"model\":\"llama3:8b\",\"message\":{\"content\":\"Ho\"},\"done\":false}\n",
                 "{\"message\":{\"content\":\"la\"},\"done\":false}\n",
                 "{\"message\":{\"content\":\"\"},\"done\":true,\"prompt_eval_count\":9,\"eval_count\":2}\n"};
  std::vector<std::string> chunks;
  auto got = Provider(Transport(), Here()).Stream(Context::Background(), Hello(), [&](const port::StreamChunk& c) {
    chunks.push_back(c.content);
    return Ok();
  });
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->content, "Hola");
  EXPECT_EQ(got->inputTokens, 9);
  EXPECT_EQ(chunks, (std::vector<std::string>{"Ho", "la"}));
  EXPECT_EQ(lastAccept, "application/x-ndjson");
  // "keep_alive" directly follows "stream", which proves that no "options" key was written.
  EXPECT_NE(lastBody.find(R"("stream":true,"keep_alive":"10m")"), std::string::npos) << lastBody;

  // The model check comes before any request, so the null sink is never reached.
  auto noModel = Provider(Transport(), Here()).Stream(Context::Background(), Hello(""), nullptr);
  ASSERT_FALSE(noModel);
  EXPECT_EQ(noModel.error().Message(), "ollama stream requires a model");
  auto down = Provider(Transport(), Nowhere()).Stream(Context::Background(), Hello(), nullptr);
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().Message().starts_with("ollama stream http error: ")) << down.error().Message();
}

// Covers the exact body, both kinds of failure and an empty keep-alive setting.
TEST_F(OllamaProviderTest, Warmup) {
  Provider p(Transport(), Here());
  ASSERT_TRUE(p.Warmup(Context::Background(), "llama3:8b"));
  EXPECT_EQ(lastBody,
            R"({"model":"llama3:8b","prompt":"ok","stream":false,"keep_alive":"10m","options":{"num_predict":1}})");
  EXPECT_EQ(logs.back(), "warmup ollama done model=llama3:8b");

  warmupStatus = 404;
  auto missing = p.Warmup(Context::Background(), "x");
  ASSERT_FALSE(missing);
  // The server's text appears without its outer blanks.
  EXPECT_EQ(missing.error().Message(), "warmup ollama returned 404 Not Found: model \"x\" not found");

  auto noKeepAlive = Transport();
  noKeepAlive.keepAlive = "";
  warmupStatus = 200;
  ASSERT_TRUE(Provider(noKeepAlive, Here()).Warmup(Context::Background(), "m"));
  // The key must be present with an empty value here, whereas the chat body would leave it out.
  EXPECT_NE(lastBody.find(R"("keep_alive":"")"), std::string::npos) << lastBody;

  auto down = Provider(Transport(), Nowhere()).Warmup(Context::Background(), "m");
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().Message().starts_with("warmup http error: ")) << down.error().Message();
}

}  // namespace
}  // namespace nuvra::ai::provider::ollama
