/*
 * Runs the provider against a loopback HTTP server and a fake `lms` shell script that is alone on
 * the search path. Tests set the fixture's status and reply members, call the provider, then
 * compare its result with what the handlers recorded of the last request. FakeSearchPath and
 * ScopedToken change the environment of the whole process, so they have to live as long as the
 * calls they serve, and tests using them cannot run side by side in one process.
 */
#include "internal/ai/provider/lmstudio/provider.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "internal/testing/process_gone.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/platform/http/client.h"
#include "internal/platform/process/process.h"
#include "internal/testing/loopback_server.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::ai::provider::lmstudio {
namespace {

using namespace std::chrono_literals;
using domain::ChatRequest;
using domain::LocalModel;
namespace http = platform::http;

// One entry in the form the tool prints. It is expected to come out with the id qwen/qwen3-8b and
// the name "Qwen3 8B".
constexpr const char* kListing =
    R"([{"modelKey":"qwen/qwen3-8b","displayName":"Qwen3 8B","path":"qwen/qwen3-8b.gguf","sizeBytes":5000000}])";

// A file that does not exist reads as an empty text. The expected calls "" of a case without a
// tool and the polling for the pid file both rely on this.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using nuvra::testing::ProcessGone;

// A temporary folder alone on PATH, where a test writes its fake `lms`.
class FakeSearchPath {
 public:
  // With this folder as the only entry, an `lms` installed on the machine cannot be found. Scripts
  // must therefore keep to shell built-ins and absolute paths such as /bin/sleep.
  FakeSearchPath() {
    if (const char* old = getenv("PATH")) old_ = old;
    setenv("PATH", dir_.path().c_str(), 1);
  }
  // Runs before dir_ is destroyed, so PATH stops naming the folder while it still exists.
  ~FakeSearchPath() { setenv("PATH", old_.c_str(), 1); }
  // The script gets its calls' arguments appended to calls.txt first.
  void Lms(const std::string& body) const {
    std::string path = dir_ / "lms";
    // "$*" joins the arguments with spaces, giving one line per call. The temporary stream closes
    // at the end of the statement, which matters because Linux refuses to execute a file still
    // open for writing. A second call replaces the script but leaves calls.txt growing.
    std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> " << (dir_ / "calls.txt") << "\n" << body;
    ::chmod(path.c_str(), 0755);
  }
  std::string Calls() const { return ReadFile(dir_ / "calls.txt"); }
  const std::string& dir() const { return dir_.path(); }

 private:
  nuvra::testing::TempDir dir_;
  std::string old_;
};

// Sets LM_API_TOKEN for its lifetime, or removes it for null, so that a token from the developer's
// environment does not reach the requests. The variable is unset afterwards.
class ScopedToken {
 public:
  explicit ScopedToken(const char* value) {
    if (value) setenv("LM_API_TOKEN", value, 1);
    else unsetenv("LM_API_TOKEN");
  }
  ~ScopedToken() { unsetenv("LM_API_TOKEN"); }
};

// Source and state follow from ready, so a ready model stands for the server's and any other for
// the tool's.
LocalModel Model(std::string id, std::string name, bool ready) {
  return {.id = std::move(id), .name = std::move(name), .provider = "lmstudio",
          .source = ready ? "server" : "cli", .state = ready ? "ready" : "unavailable",
          .installed = true, .ready = ready};
}

TEST(LMStudioMergeTest, KeysReadinessAndOrder) {
  // Nine models become seven: "same" agrees in id and name and is merged, the one without id and
  // name has no key and is dropped, while "named" shares only its id and stays twice.
  auto merged = MergeModels(
      {Model("b-model", "Beta", false), Model("same", "Same", false), Model("named", "Tool Name", false),
       Model("tie-1", "Tie", false), Model("tie-2", "TIE", false), Model("", "", false)},
      {Model("same", "Same", true), Model("named", "Server Name", true), Model("a", "alpha", true)});
  std::vector<std::string> got;
  for (const auto& m : merged) got.push_back(m.id + "/" + m.source + "/" + (m.ready ? "ready" : "-"));
  // The ready ones come first by lower-case name (alpha, same, server name), then the rest (beta,
  // tie, tie, tool name). The two ties keep the order in which the tool gave them.
  EXPECT_EQ(got, (std::vector<std::string>{"a/server/ready", "same/server/ready", "named/server/ready",
                                           "b-model/cli/-", "tie-1/cli/-", "tie-2/cli/-", "named/cli/-"}));
  // Equal keys among the tool's models: the later one wins, in the earlier place.
  auto dup = MergeModels({Model("x", "X", false), Model("x", "X", false)}, {});
  ASSERT_EQ(dup.size(), 1u);
}

class LMStudioTest : public ::testing::Test {
 protected:
  // Routes are registered before the server starts. The handlers read the reply members at each
  // request, so a test can change them between calls.
  void SetUp() override {
    auto& s = srv.server();
    s.Get("/v1/models", [this](const httplib::Request& req, httplib::Response& res) {
      lastAuth = req.get_header_value("Authorization");
      hadAuth = req.has_header("Authorization");
      res.status = modelsStatus;
      res.set_content(modelsReply, "application/json");
    });
    s.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
      lastBody = req.body;
      lastAuth = req.get_header_value("Authorization");
      hadAuth = req.has_header("Authorization");
      lastAccept = req.get_header_value("Accept");
      // Plain and streamed chats share one path and are told apart by the exact text of the body.
      // A streamed request ignores chatStatus and chatReply.
      if (req.body.find("\"stream\":true") != std::string::npos) {
        // A blank line ends each server-sent event, and [DONE] ends the stream.
        res.set_content("data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}\n\ndata: [DONE]\n\n",
                        "text/event-stream");
        return;
      }
      res.status = chatStatus;
      res.set_content(chatReply, "application/json");
    });
    srv.Start();
  }

  // The log callback captures the fixture, so a provider built with this transport must not be
  // used after the test has ended.
  port::Transport Transport() {
    port::Transport t;
    t.discovery = std::make_shared<http::Client>(http::ClientOptions{.timeout = 5000ms});
    t.chat = std::make_shared<http::Client>(http::ClientOptions{.timeout = 180000ms});
    t.logf = [this](std::string_view line) { logs.emplace_back(line); };
    return t;
  }
  Endpoints Here() {
    // The order is that of the fields in Endpoints: discovery, warm-up, chat, stream base.
    return {srv.Url("/v1/models"), srv.Url("/v1/models"), srv.Url("/v1/chat/completions"), srv.Url()};
  }
  // Starting a server and stopping it again yields a port that was free a moment ago and has no
  // listener now, so connections to it are refused.
  static Endpoints Nowhere() {
    nuvra::testing::LoopbackServer closed;
    closed.Start();
    std::string base = closed.Url();
    closed.Stop();
    return {base + "/v1/models", base + "/v1/models", base + "/v1/chat/completions", base};
  }

  nuvra::testing::LoopbackServer srv;
  int modelsStatus = 200, chatStatus = 200;
  std::string modelsReply = R"({"data":[]})", chatReply;
  std::string lastBody, lastAuth, lastAccept;
  // Kept apart from lastAuth, because a missing header also reads as an empty text.
  bool hadAuth = false;
  std::vector<std::string> logs;
};

TEST_F(LMStudioTest, DiscoveryStates) {
  // The single quotes keep the shell from touching the double quotes of the JSON, so the listing
  // itself must not contain a single quote.
  const std::string listing = std::string("echo '") + kListing + "'\n";
  struct Case {
    std::string name;
    std::string lms;  // script body; empty: no lms on the path
    enum { kDown, kFailing, kEmpty, kSameModel, kOtherName } server;
    std::string wantState, wantSource, wantError;
    std::vector<std::string> wantModels;  // id/source/state
    std::string wantCalls;
  };
  // A second line in the expected calls shows that the listing without --llm was tried. The first
  // case also warns on standard error, which must not spoil the JSON. The last two cases differ in
  // the server's displayName: with it the keys agree and one model remains, without it two do.
  std::vector<Case> cases = {
      {"tool lists, server stopped", listing + "echo 'update available' >&2\n", Case::kDown, "unavailable", "cli",
       "LM Studio no esta sirviendo modelos en localhost:1234", {"qwen/qwen3-8b/cli/unavailable"},
       "ls --llm --json\n"},
      {"neither tool nor server", "", Case::kDown, "notInstalled", "missing", "LM Studio no esta instalado", {}, ""},
      {"tool lists nothing, server empty", "echo '[]'\n", Case::kEmpty, "notInstalled", "missing",
       "No se encontraron modelos descargados", {}, "ls --llm --json\n"},
      {"tool fails, server fails", "echo broken >&2\nexit 1\n", Case::kFailing, "notInstalled", "missing",
       "lm studio api returned 500 Internal Server Error: overloaded", {}, "ls --llm --json\nls --json\n"},
      {"tool refuses --llm, server serves the same model",
       "if [ \"$2\" = --llm ]; then echo 'unknown flag: --llm' >&2; exit 2; fi\n" + listing, Case::kSameModel,
       "ready", "server", "", {"qwen/qwen3-8b/server/ready"}, "ls --llm --json\nls --json\n"},
      {"same id, other name: listed twice", listing, Case::kOtherName, "ready", "server", "",
       {"qwen/qwen3-8b/server/ready", "qwen/qwen3-8b/cli/unavailable"}, "ls --llm --json\n"},
  };
  for (const auto& c : cases) {
    // A new folder for each case starts with no script and no recorded calls.
    FakeSearchPath path;
    if (!c.lms.empty()) path.Lms(c.lms);
    Endpoints at = Here();
    switch (c.server) {
      case Case::kDown: at = Nowhere(); break;
      case Case::kFailing:
        modelsStatus = 500;
        // The spaces around the text check that the body is trimmed before it enters the error.
        modelsReply = "  overloaded  ";
        break;
      case Case::kEmpty:
        // Status and reply live in the fixture and carry over between cases, so each case that
        // reaches the server sets both; otherwise the 500 of the failing case would leak into the
        // next ones.
        modelsStatus = 200;
        modelsReply = R"({"object":"list","data":[]})";
        break;
      case Case::kSameModel:
        modelsStatus = 200;
        modelsReply = R"({"data":[{"id":"qwen/qwen3-8b","displayName":"Qwen3 8B"}]})";
        break;
      case Case::kOtherName:
        modelsStatus = 200;
        modelsReply = R"({"data":[{"id":"qwen/qwen3-8b"}]})";
        break;
    }
    auto d = Provider(Transport(), at).Discover(Context::Background());
    EXPECT_EQ(d.provider.state, c.wantState) << c.name;
    EXPECT_EQ(d.provider.source, c.wantSource) << c.name;
    EXPECT_EQ(d.provider.error, c.wantError) << c.name;
    EXPECT_EQ(d.provider.available, c.wantState == "ready") << c.name;
    EXPECT_EQ(d.provider.host, "http://localhost:1234/v1");
    std::vector<std::string> got;
    for (const auto& m : d.models) got.push_back(m.id + "/" + m.source + "/" + m.state);
    EXPECT_EQ(got, c.wantModels) << c.name;
    EXPECT_EQ(path.Calls(), c.wantCalls) << c.name;
  }
}

TEST_F(LMStudioTest, ToolModelsAreInstalledNotReady) {
  FakeSearchPath path;
  path.Lms(std::string("echo '") + kListing + "'\n");
  auto d = Provider(Transport(), Nowhere()).Discover(Context::Background());
  ASSERT_EQ(d.models.size(), 1u);
  const auto& m = d.models[0];
  EXPECT_EQ(m.name, "Qwen3 8B");
  EXPECT_EQ(m.provider, "lmstudio");
  EXPECT_TRUE(m.installed);
  EXPECT_FALSE(m.ready);
  // Compared through the same formatter, so the test does not depend on how sizes are worded.
  EXPECT_EQ(m.size, domain::HumanizeBytes(5000000));
}

TEST_F(LMStudioTest, RunCommandFailureCarriesStandardError) {
  FakeSearchPath path;
  // The script also prints a valid list, which must not turn exit status 4 into a success or show
  // up in the message.
  path.Lms("echo '[]'\necho '  no such flag  ' >&2\nexit 4\n");
  auto got = RunCommand(Context::Background(), "lms", {"ls", "--llm", "--json"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "lms ls --llm --json: exit status 4: no such flag");

  path.Lms("echo '{\"ok\":true}'\necho 'warning' >&2\n");
  auto ok = RunCommand(Context::Background(), "lms", {"ls"});
  ASSERT_TRUE(ok) << ok.error().Message();
  // The output comes back as written, final newline included, and the warning on standard error is
  // dropped.
  EXPECT_EQ(*ok, "{\"ok\":true}\n");
}

TEST_F(LMStudioTest, CancelledDiscoveryKillsOnlyTheToolItStarted) {
  FakeSearchPath path;
  // Receives the script's own pid ($$) and that of its background child ($!), separated by a
  // space.
  std::string pidFile = path.dir() + "/pids";
  // The tool hangs with a child of its own.
  path.Lms("/bin/sleep 30 &\necho \"$$ $!\" > " + pidFile + "\nwait\n");
  // A program this discovery did not start.
  auto bystander = platform::process::Process::Start(Context::Background(), {.path = "/bin/sleep", .args = {"30"}});
  ASSERT_TRUE(bystander);

  auto [ctx, cancel] = WithCancel(Context::Background());
  // Waits for the space between the pids, which shows that the child was started. Cancelling
  // earlier could end the script before there was a child to check.
  std::thread canceller([&, cancel = cancel] {
    while (ReadFile(pidFile).find(' ') == std::string::npos) std::this_thread::sleep_for(2ms);
    cancel();
  });
  // The server is up, but the context has ended by the time it is asked. That request fails as
  // well, and its error is the one reported, since the tool is on the path.
  auto d = Provider(Transport(), Here()).Discover(ctx);
  canceller.join();
  EXPECT_EQ(d.provider.state, "notInstalled");
  EXPECT_TRUE(d.provider.error.ends_with("context canceled")) << d.provider.error;
  // The fallback listing never ran: the context had ended.
  EXPECT_EQ(path.Calls(), "ls --llm --json\n");

  std::istringstream pids(ReadFile(pidFile));
  pid_t tool = 0, child = 0;
  pids >> tool >> child;
  EXPECT_TRUE(ProcessGone(tool));
  // Killing the script alone would leave its child sleeping, so the child is checked on its own.
  EXPECT_TRUE(ProcessGone(child));
  // Signal 0 only asks whether the pid exists. A process that has ended but was not yet waited for
  // still answers, hence the second check.
  EXPECT_EQ(::kill(bystander->Pid(), 0), 0);
  EXPECT_FALSE(bystander->Exited());
}

TEST_F(LMStudioTest, TokenHeader) {
  struct Case {
    const char* token;
    bool wantHeader;
  };
  // A blank token must act like an unset one, and the spaces around tok-1 must not reach the
  // header.
  for (const auto& c : std::vector<Case>{{nullptr, false}, {"   ", false}, {" tok-1 ", true}}) {
    ScopedToken token(c.token);
    Provider p(Transport(), Here());
    FakeSearchPath path;
    auto check = [&](const char* what) {
      EXPECT_EQ(hadAuth, c.wantHeader) << what << " token=" << (c.token ? c.token : "unset");
      if (c.wantHeader) {
        EXPECT_EQ(lastAuth, "Bearer tok-1") << what;
      }
      // Preset to the opposite of what is wanted, so the next check fails if its call never
      // reaches the server.
      hadAuth = !c.wantHeader;
    };
    hadAuth = !c.wantHeader;
    p.Discover(Context::Background());
    check("models");
    ASSERT_TRUE(p.Warmup(Context::Background(), "m"));
    check("warm-up");
    chatReply = R"({"choices":[{"message":{"content":"ok"}}]})";
    ASSERT_TRUE(p.Chat(Context::Background(), {.model = "m", .messages = {{.role = "user", .content = "x"}}}));
    check("chat");
    // A null sink is accepted here; only the request's header matters.
    ASSERT_TRUE(p.Stream(Context::Background(), {.model = "m", .messages = {{.role = "user", .content = "x"}}},
                         nullptr));
    check("stream");
  }
}

TEST_F(LMStudioTest, ChatRepliesAndFailures) {
  struct Case {
    std::string name;
    int status;
    std::string reply, wantContent, wantError;
  };
  // Replies with status 200 can still fail, each with its own text. In the first one the content
  // is padded to check trimming, and the timings block is there to be ignored.
  std::vector<Case> cases = {
      {"content and usage", 200,
       R"({"choices":[{"message":{"content":"  Hola "}}],"usage":{"prompt_tokens":11,"completion_tokens":3},"timings":{"predicted_ms":900.5}})",
       "Hola", ""},
      {"no choices", 200, "{}", "", "lm studio chat returned no choices"},
      {"empty text", 200, R"({"choices":[{"message":{"content":"  "}}]})", "",
       "lm studio chat returned an empty response"},
      {"error message", 200, R"({"error":{"message":"model unloaded"}})", "", "lm studio error: model unloaded"},
      {"not decodable", 200, "<html>", "", "lm studio decode error: "},
      {"bad status", 400, " bad request body ", "", "lm studio chat returned 400 Bad Request: bad request body"},
  };
  ScopedToken token(nullptr);
  Provider p(Transport(), Here());
  for (const auto& c : cases) {
    chatStatus = c.status;
    chatReply = c.reply;
    ChatRequest req{.model = "qwen", .messages = {{.role = "user", .content = "hola"}}, .maxTokens = 5000};
    auto got = p.Chat(Context::Background(), req);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      EXPECT_EQ(got->content, c.wantContent);
      EXPECT_EQ(got->provider, "lmstudio");
      EXPECT_EQ(got->inputTokens, 11);
      EXPECT_EQ(got->outputTokens, 3);
      // The predicted_ms of 900.5 in the reply is not taken over.
      EXPECT_EQ(got->generationMs, 0);
    } else {
      ASSERT_FALSE(got) << c.name;
      // Only the beginning is compared, because the text of the JSON decoder follows "decode
      // error: ".
      EXPECT_TRUE(got.error().Message().starts_with(c.wantError)) << c.name << ": " << got.error().Message();
    }
  }
  // All cases send the same request, so looking at the last body is enough. It also fixes the
  // order of the fields.
  EXPECT_EQ(lastBody, R"({"model":"qwen","messages":[{"role":"user","content":"hola"}],"stream":false,"max_tokens":5000})");
  EXPECT_EQ(lastAccept, "application/json");

  // A blank model is refused before anything is sent.
  auto noModel = p.Chat(Context::Background(), {.model = " "});
  ASSERT_FALSE(noModel);
  EXPECT_EQ(noModel.error().Message(), "lm studio chat requires a model");
  auto down = Provider(Transport(), Nowhere()).Chat(Context::Background(), {.model = "m"});
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().Message().starts_with("lm studio http error: ")) << down.error().Message();
}

TEST_F(LMStudioTest, StreamGoesThroughTheCompatibleRow) {
  ScopedToken token(nullptr);
  std::vector<std::string> chunks;
  auto got = Provider(Transport(), Here())
                 .Stream(Context::Background(),
                         {.model = "qwen", .messages = {{.role = "user", .content = "x"}}, .maxTokens = 5000},
                         [&](const port::StreamChunk& c) {
                           // Puts provider and content into one text, so a single comparison
                           // covers the number of chunks, their origin and their content.
                           chunks.push_back(c.provider + ":" + c.content);
                           return Ok();
                         });
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->content, "Hi");
  EXPECT_EQ(chunks, std::vector<std::string>{"lmstudio:Hi"});
  EXPECT_EQ(lastAccept, "text/event-stream");
  // The streamed body differs from the one-shot body by stream_options, which asks for token usage
  // as part of the stream.
  EXPECT_NE(lastBody.find(R"("stream":true,"stream_options":{"include_usage":true},"max_tokens":5000)"),
            std::string::npos)
      << lastBody;
  // An empty request has no model. The wording "stream requires" shows that the refusal comes from
  // the compatible row, not from Chat.
  auto noModel = Provider(Transport(), Here()).Stream(Context::Background(), {}, nullptr);
  ASSERT_FALSE(noModel);
  EXPECT_EQ(noModel.error().Message(), "lm studio stream requires a model");
}

TEST_F(LMStudioTest, WarmupOnlyFailsWhenUnreachable) {
  ScopedToken token(nullptr);
  // A 404 still proves that the server is reachable, so the warm-up succeeds and the status
  // appears only in the log.
  modelsStatus = 404;
  ASSERT_TRUE(Provider(Transport(), Here()).Warmup(Context::Background(), "any"));
  EXPECT_EQ(logs.back(), "warmup lmstudio status=404 Not Found");
  auto down = Provider(Transport(), Nowhere()).Warmup(Context::Background(), "any");
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().Message().starts_with("warmup lmstudio http error: ")) << down.error().Message();
}

}  // namespace
}  // namespace nuvra::ai::provider::lmstudio
