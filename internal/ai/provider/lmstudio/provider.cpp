/*
 * Joins two views of LM Studio, the listing of the `lms` command and the model list of its HTTP
 * server, and sends chats to that server. Discover asks both in turn, tolerates the failure of
 * either, merges what came back and derives the provider's state from it. Chat builds, posts and
 * decodes its request here, while Stream hands over to compat_, which is set up once from the
 * built-in row with this provider's base address. Discovery, chat and warm-up requests take their
 * token through AddToken.
 */
#include "internal/ai/provider/lmstudio/provider.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "internal/ai/prompt/parse/parse.h"
#include "internal/ai/provider/openaicompat/model_list.h"
#include "internal/ai/provider/openaicompat/payload.h"
#include "internal/platform/http/client.h"
#include "internal/platform/process/process.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::lmstudio {
namespace {

namespace http = platform::http;
namespace process = platform::process;
using openaicompat::FormatDuration;
using SteadyClock = std::chrono::steady_clock;

// These limits bound how much of a failed reply's body, or of the tool's standard error, ends up
// in an error text.
constexpr size_t kModelListErrorBytes = 2048;
constexpr size_t kChatErrorBytes = 4096;
// Listings of many models stay far below this.
constexpr size_t kToolOutputLimit = 8 << 20;
constexpr size_t kToolErrorBytes = 2048;

// An unset variable and a blank one both give an empty text, for which AddToken leaves the header
// out altogether.
std::string Token() {
  const char* v = std::getenv("LM_API_TOKEN");
  return v ? std::string(text::TrimSpace(v)) : std::string();
}

void AddToken(http::Headers& h) {
  if (std::string t = Token(); !t.empty()) h.emplace_back("Authorization", "Bearer " + t);
}

// A body that cannot be read gives an empty text, so the caller still reports the HTTP status as
// the failure.
std::string ErrorBody(http::Response& res, size_t limit) {
  auto body = http::ReadAtMost(res.Body(), limit);
  return body ? std::string(text::TrimSpace(*body)) : std::string();
}

// Works on a copy of the row, so the new base address stays with this provider. The row must
// exist, since the lookup is dereferenced unchecked.
openaicompat::Spec StreamSpec(const Endpoints& e) {
  openaicompat::Spec s = *openaicompat::BuiltinSpec("lmstudio");
  s.BaseURL = e.streamBase;
  return s;
}

// The id alone does not settle identity: the tests expect one id under two different names to stay
// two models.
std::string ModelKey(const domain::LocalModel& m) {
  return domain::NormalizeProviderModelKey(m.provider, {m.id, m.name});
}

}  // namespace

// Only standard output is returned: the tool may warn on standard error,
// which then shows only in the failure text.
Result<std::string> RunCommand(const Context& ctx, const std::string& name, const std::vector<std::string>& args) {
  auto out = process::Run(ctx, {.path = name, .args = args, .outputLimit = kToolOutputLimit});
  if (!out.status) {
    Error cause = out.status.error();
    std::string_view err = text::TrimSpace(out.standardError);
    // Standard error is joined to the tool's own failures only, as in "lms ls --json: exit status
    // 1: broken". A cancelled or expired context keeps its plain cause, and the original error
    // stays attached as the cause of the longer one.
    if (!err.empty() && !cause.IsContextError())
      cause = Error::WithCause(fmt::format("{}: {}", cause.Message(), text::CutBytes(err, kToolErrorBytes)), cause);
    return Fail(Wrapf(std::move(cause), "{} {}", name, text::Join(args, " ")));
  }
  return std::move(out.standardOutput);
}

std::vector<domain::LocalModel> MergeModels(std::vector<domain::LocalModel> cli,
                                            std::vector<domain::LocalModel> server) {
  std::vector<domain::LocalModel> merged;
  // Maps a key to a position in merged rather than to an element, because push_back may move the
  // elements.
  std::map<std::string, size_t> at;
  for (auto& m : cli) {
    std::string key = ModelKey(m);
    // A model without a key cannot be matched with anything and is dropped, here and in the
    // server's loop.
    if (key.empty()) continue;
    if (auto it = at.find(key); it != at.end()) {
      merged[it->second] = std::move(m);
    } else {
      at.emplace(key, merged.size());
      merged.push_back(std::move(m));
    }
  }
  // Must run after the tool's loop, so that a tool model is the base and the server's model is
  // laid over it. A key the server repeats is merged into its first entry in the same way.
  for (auto& m : server) {
    std::string key = ModelKey(m);
    if (key.empty()) continue;
    if (auto it = at.find(key); it != at.end()) {
      merged[it->second] = domain::MergeLocalModel(merged[it->second], m);
    } else {
      at.emplace(key, merged.size());
      merged.push_back(std::move(m));
    }
  }
  std::stable_sort(merged.begin(), merged.end(), [](const domain::LocalModel& a, const domain::LocalModel& b) {
    // When the flags differ, a goes first exactly if it is the ready one; names are compared only
    // within the same readiness.
    if (a.ready != b.ready) return a.ready;
    return text::ToLower(a.name) < text::ToLower(b.name);
  });
  return merged;
}

// Members are initialised in the order of their declaration: endpoints_ has to be declared before
// compat_, whose spec reads it, and transport is copied first and moved only at the end.
Provider::Provider(port::Transport transport, Endpoints endpoints)
    : transport_(transport), endpoints_(std::move(endpoints)), compat_(StreamSpec(endpoints_), std::move(transport)) {}

Result<std::vector<domain::LocalModel>> Provider::FetchCLIModels(const Context& ctx) {
  NUVRA_CHECK(process::LookPath("lms"));
  auto out = RunCommand(ctx, "lms", {"ls", "--llm", "--json"});
  // Any failure of the first listing leads to a second without --llm, for tools that refuse the
  // flag. If that fails too, its error is the one returned.
  if (!out) out = RunCommand(ctx, "lms", {"ls", "--json"});
  if (!out) return Fail(std::move(out).error());
  NUVRA_TRY(json::Value payload, json::Parse(*out));
  NUVRA_TRY(auto models, openaicompat::ParseModelList(payload, "lmstudio", "cli"));
  // Being listed by the tool shows that a model is on disk, not that it is served, so whatever the
  // parser set is overwritten. Only a server model merged over it can make it ready.
  for (auto& m : models) {
    m.provider = "lmstudio";
    m.source = "cli";
    m.state = domain::kStateUnavailable;
    m.installed = true;
    m.ready = false;
  }
  return models;
}

Result<std::vector<domain::LocalModel>> Provider::FetchServerModels(const Context& ctx) {
  http::Headers headers;
  AddToken(headers);
  NUVRA_TRY(auto res, transport_.discovery->Get(ctx, endpoints_.discoveryModels, std::move(headers)));
  if (res->statusCode != 200)
    return Failf("lm studio api returned {}: {}", res->status, ErrorBody(*res, kModelListErrorBytes));
  NUVRA_TRY(std::string body, http::ReadAll(res->Body()));
  NUVRA_TRY(json::Value payload, json::Parse(body));
  return openaicompat::ParseModelList(payload, "lmstudio", "server");
}

port::Discovery Provider::Discover(const Context& ctx) {
  port::Discovery out;
  auto& p = out.provider;
  p.id = "lmstudio";
  p.name = "LM Studio";
  // These defaults already describe the case of a tool that lists models while the server offers
  // none; that branch below adds only the error text.
  p.state = domain::kStateUnavailable;
  p.available = false;
  p.source = "cli";
  p.host = "http://localhost:1234/v1";

  auto cli = FetchCLIModels(ctx);
  auto server = FetchServerModels(ctx);
  // The tool's list is moved but the server's is copied, because the branches below still read
  // server.
  out.models = MergeModels(cli ? std::move(*cli) : std::vector<domain::LocalModel>{},
                           server ? *server : std::vector<domain::LocalModel>{});
  // Readiness rests on the server's own list. The merged list would also count models that only
  // the tool knows.
  if (server && !server->empty()) {
    p.state = domain::kStateReady;
    p.available = true;
    p.source = "server";
  } else if (!out.models.empty()) {
    p.SetError("LM Studio no esta sirviendo modelos en localhost:1234");
  } else {
    p.state = domain::kStateNotInstalled;
    p.source = "missing";
    // The causes are tried from the most basic up: no tool on the path, then a failed server
    // request, then a server that answered with an empty list.
    if (!process::LookPath("lms"))
      p.SetError("LM Studio no esta instalado");
    else if (!server)
      p.SetError(server.error());
    else
      p.SetError("No se encontraron modelos descargados");
  }
  return out;
}

Result<domain::ChatResult> Provider::Chat(const Context& ctx, const domain::ChatRequest& request) {
  if (text::IsBlank(request.model)) return Failf("lm studio chat requires a model");
  NUVRA_TRY(std::string body, openaicompat::ChatBody(compat_.spec(), request, false));
  transport_.Log("lmstudio POST /v1/chat/completions model={} payload_bytes={}", request.model, body.size());
  TimePoint start = SystemClock().Now();
  // The steady clock measures the duration, as the system clock can be set while the request runs;
  // start is the wall-clock time handed to the result.
  auto began = SteadyClock::now();
  http::Headers headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  AddToken(headers);
  auto res = transport_.chat->Post(ctx, endpoints_.chat, std::move(body), std::move(headers));
  auto took = FormatDuration(SteadyClock::now() - began);
  if (!res) {
    transport_.Log("lmstudio http error after {}: {}", took, res.error().Message());
    return Fail(Wrapf(std::move(res).error(), "lm studio http error"));
  }
  auto& response = **res;
  transport_.Log("lmstudio response status={} took={}", response.status, took);
  if (response.statusCode != 200)
    return Failf("lm studio chat returned {}: {}", response.status, ErrorBody(response, kChatErrorBytes));
  auto raw = http::ReadAll(response.Body());
  if (!raw) return Fail(Wrapf(std::move(raw).error(), "lm studio decode error"));
  openaicompat::ReplyPayload reply;
  if (auto st = json::UnmarshalInto(*raw, reply); !st)
    return Fail(Wrapf(std::move(st).error(), "lm studio decode error"));
  // A reply with status 200 can still carry an error object. Checking it before the choices lets
  // its message win over "no choices".
  if (reply.error && !reply.error->message.empty()) return Failf("lm studio error: {}", reply.error->message);
  if (reply.choices.empty()) return Failf("lm studio chat returned no choices");
  // content is a view into reply, so reply has to stay alive and unchanged until the result is
  // built.
  std::string_view content = text::TrimSpace(reply.choices.front().message.content);
  if (content.empty()) return Failf("lm studio chat returned an empty response");
  transport_.Log("lmstudio response content_chars={}", content.size());
  auto result = prompt::parse::NewChatResult("lmstudio", request.model, content, start);
  // Without a usage block the token counts stay as NewChatResult left them.
  if (reply.usage) {
    result.inputTokens = reply.usage->prompt_tokens;
    result.outputTokens = reply.usage->completion_tokens;
  }
  if (result.action)
    transport_.Log("lmstudio parsed action mode={} content_chars={}", result.action->mode,
                   result.action->content.size());
  return result;
}

Result<domain::ChatResult> Provider::Stream(const Context& ctx, const domain::ChatRequest& request,
                                            const port::ChunkSink& sink) {
  // The row refuses an empty model and sends the token by itself, so neither is done here.
  return compat_.Stream(ctx, request, sink);
}

// The model name is ignored. An answer with any status, 404 included, counts as success; only a
// request that gets no response fails.
Status Provider::Warmup(const Context& ctx, std::string_view) {
  http::Headers headers;
  AddToken(headers);
  auto res = transport_.discovery->Get(ctx, endpoints_.warmupModels, std::move(headers));
  if (!res) return Fail(Wrapf(std::move(res).error(), "warmup lmstudio http error"));
  (void)http::ReadAll((*res)->Body());
  transport_.Log("warmup lmstudio status={}", (*res)->status);
  return Ok();
}

}  // namespace nuvra::ai::provider::lmstudio
