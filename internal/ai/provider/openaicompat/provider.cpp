/*
 * Turns a chat request into a JSON body, posts it and turns the reply into a chat result, and
 * lists the models the server offers. Chat and Stream share the body, the headers and the status
 * check; after that Chat decodes the whole reply itself, while Stream hands the open body to
 * ReadSSE. Discover wraps FetchModels and reports a failure as provider state rather than as an
 * error.
 */
#include "internal/ai/provider/openaicompat/provider.h"

#include <fmt/format.h>

#include "internal/ai/prompt/parse/parse.h"
#include "internal/ai/provider/openaicompat/model_list.h"
#include "internal/ai/provider/openaicompat/payload.h"
#include "internal/ai/provider/openaicompat/sse.h"
#include "internal/platform/http/client.h"
#include "nuvra-shared/base/number.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::openaicompat {
namespace {

namespace http = platform::http;
using SteadyClock = std::chrono::steady_clock;

// These two limits bound how much of a failed reply is read into the error message.
constexpr size_t kModelListErrorBytes = 2048;
constexpr size_t kChatErrorBytes = 4096;

struct StreamOptions {
  bool include_usage = true;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("include_usage", s.include_usage);
  }
};

struct Thinking {
  std::string type = "disabled";
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("type", s.type);
  }
};

// Optional settings are marked kOmitEmpty, so a temperature, top_p or max_tokens of 0 stands for
// "not set" and the server's own default applies.
struct Body {
  std::string model;
  std::vector<Message> messages;
  bool stream = false;
  std::optional<StreamOptions> stream_options;
  double temperature = 0;
  double top_p = 0;
  int64_t max_tokens = 0;
  std::optional<Thinking> thinking;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("model", s.model);
    v("messages", s.messages, json::kEmptyArray);
    v("stream", s.stream);
    v("stream_options", s.stream_options, json::kOmitEmpty);
    v("temperature", s.temperature, json::kOmitEmpty);
    v("top_p", s.top_p, json::kOmitEmpty);
    v("max_tokens", s.max_tokens, json::kOmitEmpty);
    v("thinking", s.thinking, json::kOmitEmpty);
  }
};

// Case and outer spaces do not matter: " Nuvra-Focus-V1 " gets 3200, and other names, the empty
// one included, get 2200.
int64_t MaxOutputTokensForModel(std::string_view model) {
  return text::EqualFold(text::TrimSpace(model), "nuvra-focus-v1") ? 3200 : 2200;
}

// Writes `frac` as the decimals of a number with `prec` places; `frac` must be below 10^prec. Zero
// gives no text at all, so whole values carry no dangling point.
std::string FracText(uint64_t frac, int prec) {
  if (frac == 0) return {};
  // The zero padding keeps the place value: 50 of 1000 becomes "050" and then ".05", where
  // unpadded digits would read as ".5".
  std::string digits = fmt::format("{:0{}}", frac, prec);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return "." + digits;
}

http::Headers RequestHeaders(std::string_view accept, bool json, const std::string& key) {
  http::Headers h;
  if (json) h.emplace_back("Content-Type", "application/json");
  h.emplace_back("Accept", std::string(accept));
  // Without a key the header is left out altogether, rather than sent as a bare "Bearer ".
  if (!key.empty()) h.emplace_back("Authorization", "Bearer " + key);
  return h;
}

// A body that cannot be read gives an empty string, so the caller still reports the HTTP status
// instead of losing it to a second error.
std::string ErrorBody(http::Response& res, size_t limit) {
  auto body = http::ReadAtMost(res.Body(), limit);
  return body ? std::string(text::TrimSpace(*body)) : std::string();
}

}  // namespace

// Compares what would be sent, not the fields: once both messages have parts, a difference in
// `content` goes unnoticed. A message that fails to encode equals nothing, itself included.
bool Message::operator==(const Message& o) const {
  auto a = json::Marshal(*this), b = json::Marshal(o);
  return a && b && *a == *b;
}

void JsonEncode(json::Writer& w, const Message& m) {
  w.BeginObject();
  w.Key("role");
  w.String(m.role);
  w.Key("content");
  // Parts win over `content`, which is not written when there are any. Text that goes along with
  // images must therefore be a part itself, as NormalizeMessages arranges.
  if (m.parts.empty()) {
    w.String(m.content);
  } else {
    w.BeginArray();
    for (const auto& p : m.parts) json::Encode(w, p);
    w.EndArray();
  }
  w.EndObject();
}

// The system text goes first and the messages keep their order. A message is dropped when its role
// is blank or when it has neither text nor images.
std::vector<Message> NormalizeMessages(const domain::ChatRequest& request) {
  std::vector<Message> out;
  std::string_view system = text::TrimSpace(request.system);
  if (!system.empty()) out.push_back({.role = "system", .content = std::string(system)});
  for (const auto& m : request.messages) {
    std::string role = text::ToLower(text::TrimSpace(m.role));
    std::string content(text::TrimSpace(m.content));
    if (role.empty() || (content.empty() && m.imageDataURLs.empty())) continue;
    // The role is already trimmed and lowercased here, so " Assistant" is kept as "assistant",
    // while an unknown role such as "developer" is sent as "user".
    if (role != "system" && role != "user" && role != "assistant" && role != "tool") role = "user";
    if (m.imageDataURLs.empty()) {
      out.push_back({.role = role, .content = content});
      continue;
    }
    Message msg{.role = role};
    if (!content.empty()) msg.parts.push_back({.type = "text", .text = content});
    for (const auto& url : m.imageDataURLs) {
      std::string_view u = text::TrimSpace(url);
      // Image links of other kinds, such as web addresses, are skipped one by one; the message's
      // text and its remaining images are still sent.
      if (!text::HasPrefix(u, "data:image/")) continue;
      msg.parts.push_back({.type = "image_url", .image_url = ContentPart::ImageURL{std::string(u), "low"}});
    }
    // Reached with no parts when there was no text and no image link was accepted. Without this
    // check JsonEncode would send the message with an empty string as content.
    if (msg.parts.empty()) continue;
    out.push_back(std::move(msg));
  }
  return out;
}

// Managed requests are cut to the model's limit: 5000 becomes 2200 for an ordinary model and 3200
// for nuvra-focus-v1. Unmanaged requests, and values of zero or below, come back unchanged.
int64_t CappedOutputTokens(int64_t requested, std::string_view model, bool managed) {
  if (requested > 0 && managed) return std::min(requested, MaxOutputTokensForModel(model));
  return requested;
}

Result<std::string> ChatBody(const Spec& spec, const domain::ChatRequest& request, bool stream) {
  Body body;
  body.model = request.model;
  body.messages = NormalizeMessages(request);
  body.stream = stream;
  // Asks for token usage within the stream, which ReadSSE copies into the result when it arrives.
  if (stream) body.stream_options = StreamOptions{};
  // Negative settings are treated like zero: the field keeps its default and is left out of the
  // body.
  if (request.temperature > 0) body.temperature = request.temperature;
  if (request.topP > 0) body.top_p = request.topP;
  if (request.maxTokens > 0)
    body.max_tokens = CappedOutputTokens(request.maxTokens, request.model, spec.ProviderID == "nuvra");
  if (spec.ThinkingDisabled) body.thinking = Thinking{};
  return json::Marshal(body);
}

// The largest unit that fits decides the form: 1500 ns gives "1.5µs" and 850000000 ns gives
// "850ms". From one second on, seconds are joined by minutes and hours as needed.
std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t v = d.count();
  if (v == 0) return "0s";
  std::string sign = v < 0 ? "-" : "";
  // The negation is done in unsigned arithmetic because the lowest int64_t has no positive
  // counterpart and negating it directly would overflow.
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (u < 1000) return fmt::format("{}{}ns", sign, u);
  if (u < 1000000) return fmt::format("{}{}{}µs", sign, u / 1000, FracText(u % 1000, 3));
  if (u < 1000000000) return fmt::format("{}{}{}ms", sign, u / 1000000, FracText(u % 1000000, 6));
  uint64_t secs = u / 1000000000;
  std::string out = fmt::format("{}{}s", secs % 60, FracText(u % 1000000000, 9));
  uint64_t mins = secs / 60;
  // Built from right to left. 90.5 s starts as "30.5s" and becomes "1m30.5s"; 3600 s passes
  // through "0s" and "0m0s" to "1h0m0s", so inner zero units stay visible.
  if (mins > 0) {
    out = fmt::format("{}m{}", mins % 60, out);
    if (mins / 60 > 0) out = fmt::format("{}h{}", mins / 60, out);
  }
  return sign + out;
}

Result<std::vector<domain::LocalModel>> Provider::FetchModels(const Context& ctx, const std::string& key) {
  std::string url = spec_.ModelsURL();
  if (url.empty()) return Failf("{} base URL is empty", spec_.ProviderName);
  NUVRA_TRY(auto res, transport_.discovery->Get(ctx, url, RequestHeaders("application/json", false, key)));
  if (res->statusCode != 200)
    return Failf("{} api returned {}: {}", spec_.LowerName(), res->status, ErrorBody(*res, kModelListErrorBytes));
  NUVRA_TRY(std::string text, http::ReadAll(res->Body()));
  NUVRA_TRY(json::Value payload, json::Parse(text));
  NUVRA_TRY(auto models, ParseModelList(payload, spec_.ProviderID, "server"));
  // An empty list in the spec means no restriction. A list with nothing but blank entries is still
  // a restriction, and one that no model passes.
  if (spec_.AllowedModels.empty()) return models;
  std::vector<std::string> allowed;
  for (const auto& a : spec_.AllowedModels)
    if (!text::IsBlank(a)) allowed.push_back(text::ToLower(text::TrimSpace(a)));
  std::erase_if(models, [&](const domain::LocalModel& m) {
    return std::find(allowed.begin(), allowed.end(), text::ToLower(text::TrimSpace(m.id))) == allowed.end();
  });
  return models;
}

// Without a key no request is made and the provider stays unavailable; with a key, a failed fetch
// sets the error state. The caller gets a filled provider record in either case.
port::Discovery Provider::Discover(const Context& ctx) {
  port::Discovery out;
  auto& p = out.provider;
  p.id = spec_.ProviderID;
  p.name = spec_.ProviderName;
  p.host = spec_.NormalizedBaseURL();
  p.state = domain::kStateUnavailable;
  p.available = false;
  p.source = "missing";
  std::string key = spec_.APIKey();
  if (key.empty()) {
    p.SetError(fmt::format("Configura {} para cargar modelos", spec_.APIKeyEnv));
    return out;
  }
  auto models = FetchModels(ctx, key);
  // Set before the outcome is checked, since a key was found even if the server then refuses it or
  // cannot be reached.
  p.source = "api-key";
  if (!models) {
    p.state = domain::kStateError;
    p.SetError(models.error());
    return out;
  }
  p.state = domain::kStateReady;
  p.available = true;
  out.models = std::move(*models);
  return out;
}

Result<domain::ChatResult> Provider::Chat(const Context& ctx, const domain::ChatRequest& request) {
  std::string name = spec_.LowerName();
  if (text::IsBlank(request.model)) return Failf("{} chat requires a model", name);
  NUVRA_TRY(std::string body, ChatBody(spec_, request, false));
  transport_.Log("{} POST /v1/chat/completions model={} payload_bytes={}", name, request.model, body.size());
  // `start` goes into the result, while the steady clock times the request for the log, so a
  // change of the system time cannot distort it. The logged time ends when Post returns, before
  // ReadAll runs.
  TimePoint start = SystemClock().Now();
  auto began = SteadyClock::now();
  auto res = transport_.chat->Post(ctx, spec_.ChatURL(), std::move(body),
                                   RequestHeaders("application/json", true, spec_.APIKey()));
  auto took = FormatDuration(SteadyClock::now() - began);
  if (!res) {
    transport_.Log("{} http error after {}: {}", name, took, res.error().Message());
    return Fail(Wrapf(std::move(res).error(), "{} http error", name));
  }
  auto& response = **res;
  transport_.Log("{} response status={} took={}", name, response.status, took);
  if (response.statusCode != 200)
    return Failf("{} chat returned {}: {}", name, response.status, ErrorBody(response, kChatErrorBytes));
  auto text = http::ReadAll(response.Body());
  if (!text) return Fail(Wrapf(std::move(text).error(), "{} decode error", name));
  ReplyPayload reply;
  if (auto st = json::UnmarshalInto(*text, reply); !st) return Fail(Wrapf(std::move(st).error(), "{} decode error", name));
  // A reply with status 200 can still carry an error. Checking it before the choices reports the
  // server's own message instead of "no choices".
  if (reply.error && !reply.error->message.empty()) return Failf("{} error: {}", name, reply.error->message);
  if (reply.choices.empty()) return Failf("{} chat returned no choices", name);
  // This is a view into `reply`, which has to stay alive and unchanged until the result has been
  // built. Further choices are ignored.
  std::string_view content = text::TrimSpace(reply.choices.front().message.content);
  if (content.empty()) return Failf("{} chat returned an empty response", name);
  transport_.Log("{} response content_chars={}", name, content.size());
  auto result = prompt::parse::NewChatResult(spec_.ProviderID, request.model, content, start);
  if (reply.usage) {
    result.inputTokens = reply.usage->prompt_tokens;
    result.outputTokens = reply.usage->completion_tokens;
  }
  if (reply.timings && reply.timings->predicted_ms > 0)
    result.generationMs = number::SaturatingInt64(reply.timings->predicted_ms);
  if (result.action)
    transport_.Log("{} parsed action mode={} content_chars={}", name, result.action->mode, result.action->content.size());
  return result;
}

Result<domain::ChatResult> Provider::Stream(const Context& ctx, const domain::ChatRequest& request,
                                            const port::ChunkSink& sink) {
  std::string name = spec_.LowerName();
  if (text::IsBlank(request.model)) return Failf("{} stream requires a model", name);
  NUVRA_TRY(std::string body, ChatBody(spec_, request, true));
  transport_.Log("{} stream POST /v1/chat/completions model={} payload_bytes={}", name, request.model, body.size());
  // A reply that keeps streaming is not cut by the client's total limit; the
  // limit still ends a stream that goes silent.
  http::Request req{.method = "POST",
                    .url = spec_.ChatURL(),
                    .headers = RequestHeaders("text/event-stream", true, spec_.APIKey()),
                    .body = std::move(body),
                    .timeoutAsIdle = true};
  auto res = transport_.chat->Do(ctx, std::move(req));
  if (!res) return Fail(Wrapf(std::move(res).error(), "{} stream http error", name));
  auto& response = **res;
  // Must come before ReadSSE, which skips lines without "data:" and would report a plain JSON
  // error body as an empty stream.
  if (response.statusCode != 200)
    return Failf("{} stream returned {}: {}", name, response.status, ErrorBody(response, kChatErrorBytes));
  return ReadSSE(response.Body(), spec_.ProviderID, request.model, sink);
}

}  // namespace nuvra::ai::provider::openaicompat
