/*
 * Talks to Ollama's HTTP API: it turns domain requests into JSON bodies, posts them through the
 * transport's clients and turns the replies into domain results. Chat reads one whole reply, while
 * Stream hands the open body to ReadOllamaNDJSON, which passes text on as it comes. Both build
 * their body with ChatBody, check the model name, the transport error and the status in that order
 * before they read content, and fill in token figures with ApplyCounts. Discover relies on
 * FetchModels and turns its failure into a provider state.
 */
#include "internal/ai/provider/ollama/provider.h"

#include <fmt/format.h>

#include "internal/ai/prompt/parse/parse.h"
#include "internal/ai/provider/openaicompat/provider.h"
#include "internal/platform/http/client.h"
#include "internal/platform/process/process.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::provider::ollama {
namespace {

namespace http = platform::http;
using openaicompat::FormatDuration;
using SteadyClock = std::chrono::steady_clock;

// Limits on how much of a failed reply's body is read into an error message, so a huge error page
// can't flood it. Warmup uses the smaller one too.
constexpr size_t kModelListErrorBytes = 2048;
constexpr size_t kChatErrorBytes = 4096;

// Keys in sorted order, as the server's own maps print them.
struct Options {
  // Zero stands for "not set" in all three fields: kOmitEmpty leaves such a key out, so a cap of
  // 512 alone is written as {"num_predict":512}.
  int64_t num_predict = 0;
  double temperature = 0;
  double top_p = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("num_predict", s.num_predict, json::kOmitEmpty);
    v("temperature", s.temperature, json::kOmitEmpty);
    v("top_p", s.top_p, json::kOmitEmpty);
  }
};

// Keys are written in the order of the v calls, and the tests compare the body's exact text, so
// moving a call changes the output.
struct ChatPayload {
  std::string model;
  std::vector<openaicompat::Message> messages;
  bool stream = false;
  std::optional<Options> options;
  std::string keep_alive;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("model", s.model);
    v("messages", s.messages, json::kEmptyArray);
    // Written even when false, because Ollama streams its reply when the key is absent.
    v("stream", s.stream);
    v("options", s.options, json::kOmitEmpty);
    v("keep_alive", s.keep_alive, json::kOmitEmpty);
  }
};

// The smallest generation that makes Ollama load a model: a two-letter prompt and a limit of one
// token. keep_alive then tells the server how long to hold the model in memory.
struct WarmupPayload {
  std::string model;
  std::string prompt = "ok";
  bool stream = false;
  std::string keep_alive;
  Options options{.num_predict = 1};
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("model", s.model);
    v("prompt", s.prompt);
    v("stream", s.stream);
    // Has no kOmitEmpty, unlike the chat body: an empty setting is sent as "keep_alive":"".
    v("keep_alive", s.keep_alive);
    v("options", s.options);
  }
};

struct MessagePayload {
  std::string role;
  std::string content;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("role", s.role);
    v("content", s.content);
  }
};

// One shape serves both the whole chat reply and a single line of a stream. Keys missing from the
// JSON leave the defaults in place, so a line without "done" counts as not done and one without
// "error" as no error.
struct ReplyPayload {
  std::string model;
  std::string created_at;
  MessagePayload message;
  std::string response;
  bool done = false;
  std::string done_reason;
  std::string error;
  int64_t prompt_eval_count = 0;
  int64_t eval_count = 0;
  // In nanoseconds; ApplyCounts turns it into milliseconds.
  int64_t eval_duration = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("model", s.model);
    v("created_at", s.created_at);
    v("message", s.message);
    v("response", s.response);
    v("done", s.done);
    v("done_reason", s.done_reason);
    v("error", s.error);
    v("prompt_eval_count", s.prompt_eval_count);
    v("eval_count", s.eval_count);
    v("eval_duration", s.eval_duration);
  }
};

struct DetailsPayload {
  std::string family;
  std::vector<std::string> families;
  std::string parameter_size;
  std::string quantization_level;
  std::string format;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("family", s.family);
    v("families", s.families);
    v("parameter_size", s.parameter_size);
    v("quantization_level", s.quantization_level);
    v("format", s.format);
  }
};

struct TagPayload {
  // FetchModels takes the id from name and turns to model only when name is blank.
  std::string name;
  std::string model;
  int64_t size = 0;
  DetailsPayload details;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("name", s.name);
    v("model", s.model);
    v("size", s.size);
    v("details", s.details);
  }
};

struct TagsPayload {
  std::vector<TagPayload> models;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("models", s.models);
  }
};

// Values of zero or below count as not set. When none is set the result is nullopt and not an
// empty Options, which is what keeps the "options" key out of the body altogether.
std::optional<Options> RequestOptions(const domain::ChatRequest& request) {
  Options o;
  if (request.temperature > 0) o.temperature = request.temperature;
  if (request.topP > 0) o.top_p = request.topP;
  if (request.maxTokens > 0) o.num_predict = request.maxTokens;
  if (o.temperature == 0 && o.top_p == 0 && o.num_predict == 0) return std::nullopt;
  return o;
}

// "map[num_predict:512 temperature:0.7]", "map[]" when empty.
std::string OptionsText(const std::optional<Options>& o) {
  std::vector<std::string> parts;
  if (o && o->num_predict != 0) parts.push_back(fmt::format("num_predict:{}", o->num_predict));
  if (o && o->temperature != 0) parts.push_back(fmt::format("temperature:{}", o->temperature));
  if (o && o->top_p != 0) parts.push_back(fmt::format("top_p:{}", o->top_p));
  return "map[" + text::Join(parts, " ") + "]";
}

// Gives the trimmed start of a failed reply for use in an error message, so "  busy \n" becomes
// "busy". If reading fails the text is empty, and the caller still reports the status it was about
// to report.
std::string ErrorBody(http::Response& res, size_t limit) {
  auto body = http::ReadAtMost(res.Body(), limit);
  return body ? std::string(text::TrimSpace(*body)) : std::string();
}

domain::LocalModel ModelFromTag(const TagPayload& tag, std::string id) {
  domain::LocalModel m;
  // Must come before the next statement, which moves id away.
  m.name = domain::PrettyModelName(id);
  m.id = std::move(id);
  m.provider = "ollama";
  m.source = "server";
  m.state = domain::kStateReady;
  m.installed = true;
  m.ready = true;
  m.description = tag.details.format;
  m.family = std::string(text::TrimSpace(tag.details.family));
  // Some tags fill only the list: an empty family with families {"llama", "clip"} gives "llama,
  // clip".
  if (m.family.empty()) m.family = std::string(text::TrimSpace(text::Join(tag.details.families, ", ")));
  m.size = domain::HumanizeBytes(tag.size);
  m.parameters = tag.details.parameter_size;
  m.quantization = tag.details.quantization_level;
  // The same list for every model; nothing in the tag is consulted for it.
  m.supports = {"chat", "rewrite", "summary", "correction"};
  return m;
}

void ApplyCounts(domain::ChatResult& result, const ReplyPayload& reply) {
  result.inputTokens = reply.prompt_eval_count;
  result.outputTokens = reply.eval_count;
  // Whole milliseconds, rounded down: 2500999999 ns gives 2500. Without a duration generationMs
  // keeps what NewChatResult put there.
  if (reply.eval_duration > 0) result.generationMs = reply.eval_duration / 1000000;
}

}  // namespace

// Doesn't check the model name; Chat and Stream reject a blank one before they call this.
Result<std::string> ChatBody(const domain::ChatRequest& request, bool stream, std::string_view keepAlive) {
  ChatPayload body{.model = request.model,
                   .messages = openaicompat::NormalizeMessages(request),
                   .stream = stream,
                   .options = RequestOptions(request),
                   .keep_alive = std::string(keepAlive)};
  return json::Marshal(body);
}

// Fails on a read error, a line that isn't valid JSON, an "error" line, a refusing sink or a reply
// with nothing but blanks. Text that has already gone to the sink by then is not taken back, so a
// caller may have shown part of an answer that ends in an error.
Result<domain::ChatResult> ReadOllamaNDJSON(platform::http::Reader& body, std::string_view model,
                                            const port::ChunkSink& sink, const Clock& clock) {
  // Taken when reading begins, so the wait for the response headers lies before it; Chat takes its
  // start before the request.
  TimePoint start = clock.Now();
  std::string content;
  int64_t deltas = 0;
  // Stays at its defaults when the body ends without a "done" line, and the token counts are then
  // zero.
  ReplyPayload last;
  http::LineReader lines(body);
  for (;;) {
    auto line = lines.Next();
    // Next has three outcomes: an error, no line at the end of the body, or a line that may be
    // empty.
    if (!line) return Fail(Wrapf(std::move(line).error(), "ollama stream read"));
    if (!*line) break;
    std::string_view l = **line;
    // Only a truly empty line is skipped. One made of spaces goes to the decoder and fails there.
    if (l.empty()) continue;
    ReplyPayload record;
    if (auto st = json::UnmarshalInto(l, record); !st)
      return Fail(Error::WithCause(fmt::format("ollama stream decode: {} (line={})", st.error().Message(), l),
                                   st.error()));
    // Once a stream has begun its status can no longer change, so Ollama reports a later failure
    // as a line of its own.
    if (!record.error.empty()) return Failf("ollama stream error: {}", record.error);
    // Tested and passed on untrimmed, because blanks at the edge of a delta separate words: "
    // Hola" and " mundo " must join as " Hola mundo ". Trimming waits until the text is complete.
    if (!record.message.content.empty()) {
      content += record.message.content;
      if (sink) {
        port::StreamChunk chunk{.provider = "ollama", .model = std::string(model),
                                .content = record.message.content, .done = false};
        // An error from the sink ends the reading at once and is returned unchanged, which lets a
        // caller stop a stream.
        NUVRA_CHECK(sink(chunk));
      }
      ++deltas;
    }
    // Comes after the content step, so text on the "done" line itself is not lost. Leaving the
    // loop here also means that later lines are never read.
    if (record.done) {
      last = std::move(record);
      break;
    }
  }
  // A view into content, which therefore must not change before the result is built.
  std::string_view trimmed = text::TrimSpace(content);
  if (trimmed.empty()) return Failf("ollama stream returned empty content after {} chunks", deltas);
  auto result = prompt::parse::NewChatResult("ollama", model, trimmed, start, clock);
  ApplyCounts(result, last);
  return result;
}

// Asks the server for its tags. A transport error, a status other than 200 and a body that can't
// be decoded all come back as errors, and Discover sorts them.
Result<std::vector<domain::LocalModel>> Provider::FetchModels(const Context& ctx) {
  NUVRA_TRY(auto res, transport_.discovery->Get(ctx, endpoints_.models));
  if (res->statusCode != 200)
    return Failf("ollama api returned {}: {}", res->status, ErrorBody(*res, kModelListErrorBytes));
  NUVRA_TRY(std::string body, http::ReadAll(res->Body()));
  TagsPayload tags;
  NUVRA_CHECK(json::UnmarshalInto(body, tags));
  std::vector<domain::LocalModel> models;
  for (const auto& tag : tags.models) {
    std::string id(text::TrimSpace(tag.name));
    if (id.empty()) id = std::string(text::TrimSpace(tag.model));
    // A tag with neither a name nor a model could not be requested later, so it is left out and
    // the rest of the list is kept.
    if (id.empty()) continue;
    models.push_back(ModelFromTag(tag, std::move(id)));
  }
  return models;
}

// Never fails as a call: whatever goes wrong ends up in the provider's state, source and error.
// The values set first describe a server that doesn't answer, and the branches below correct them.
port::Discovery Provider::Discover(const Context& ctx) {
  port::Discovery out;
  auto& p = out.provider;
  p.id = "ollama";
  p.name = "Ollama";
  p.state = domain::kStateUnavailable;
  p.available = false;
  p.source = "server";
  // A fixed text; the request itself goes to endpoints_.models.
  p.host = "http://localhost:11434";
  auto models = FetchModels(ctx);
  if (models) {
    p.state = domain::kStateReady;
    p.available = true;
    out.models = std::move(*models);
    return out;
  }
  // Checked first because a cancelled call says nothing about the server. Otherwise a user who
  // cancels could be told that Ollama isn't installed.
  if (models.error().IsContextError()) {
    p.state = domain::kStateError;
    p.SetError(models.error());
  } else if (!platform::process::LookPath("ollama")) {
    // PATH is searched only after the request has failed, so a server that answers is ready even
    // when its program isn't on PATH.
    p.state = domain::kStateNotInstalled;
    p.source = "missing";
    p.SetError("Ollama no esta instalado");
  } else {
    // Also reached when something did answer but with a bad status or an unreadable list.
    p.state = domain::kStateUnavailable;
    p.source = "installed";
    p.SetError("Ollama no responde en localhost:11434");
  }
  return out;
}

Result<domain::ChatResult> Provider::Chat(const Context& ctx, const domain::ChatRequest& request) {
  if (text::IsBlank(request.model)) return Failf("ollama chat requires a model");
  // Used for the log line only; ChatBody works out the same options again for the body.
  auto options = RequestOptions(request);
  NUVRA_TRY(std::string body, ChatBody(request, false, transport_.keepAlive));
  // Logged before the post, which moves body away and would leave no size to report.
  transport_.Log("ollama POST /api/chat model={} payload_bytes={} options={}", request.model, body.size(),
                 OptionsText(options));
  TimePoint start = SystemClock().Now();
  // The steady clock can't jump when the system time is changed, so it measures the duration for
  // the log, while start goes into the result.
  auto began = SteadyClock::now();
  auto res = transport_.chat->Post(ctx, endpoints_.chat, std::move(body),
                                   {{"Content-Type", "application/json"}, {"Accept", "application/json"}});
  auto took = FormatDuration(SteadyClock::now() - began);
  if (!res) {
    transport_.Log("ollama http error after {}: {}", took, res.error().Message());
    return Fail(Wrapf(std::move(res).error(), "ollama http error"));
  }
  auto& response = **res;
  transport_.Log("ollama response status={} took={}", response.status, took);
  if (response.statusCode != 200)
    return Failf("ollama chat returned {}: {}", response.status, ErrorBody(response, kChatErrorBytes));
  auto raw = http::ReadAll(response.Body());
  if (!raw) return Fail(Wrapf(std::move(raw).error(), "ollama decode error"));
  ReplyPayload reply;
  if (auto st = json::UnmarshalInto(*raw, reply); !st) return Fail(Wrapf(std::move(st).error(), "ollama decode error"));
  // Ollama may send an error with status 200. Checked before the content, or it would be reported
  // as an empty response.
  if (!reply.error.empty()) return Failf("ollama error: {}", reply.error);
  // Views into reply, which has to stay alive until the result is built.
  std::string_view content = text::TrimSpace(reply.message.content);
  // Accepts text under "response", the key that Ollama's generate call uses, when the message
  // holds only blanks.
  if (content.empty()) content = text::TrimSpace(reply.response);
  if (content.empty())
    return Failf("ollama chat returned an empty response (done={} reason={})", reply.done,
                 text::Quote(reply.done_reason));
  transport_.Log("ollama response content_chars={} done={}", content.size(), reply.done);
  auto result = prompt::parse::NewChatResult("ollama", request.model, content, start);
  ApplyCounts(result, reply);
  if (result.action)
    transport_.Log("ollama parsed action mode={} content_chars={}", result.action->mode, result.action->content.size());
  return result;
}

Result<domain::ChatResult> Provider::Stream(const Context& ctx, const domain::ChatRequest& request,
                                            const port::ChunkSink& sink) {
  if (text::IsBlank(request.model)) return Failf("ollama stream requires a model");
  // Passing true here is what makes the server answer in lines; the Accept header below only names
  // the format.
  NUVRA_TRY(std::string body, ChatBody(request, true, transport_.keepAlive));
  transport_.Log("ollama stream POST /api/chat model={} payload_bytes={}", request.model, body.size());
  // The chat client's limit ends a stream that goes silent, not a long one.
  http::Request req{.method = "POST",
                    .url = endpoints_.chat,
                    .headers = {{"Content-Type", "application/json"}, {"Accept", "application/x-ndjson"}},
                    .body = std::move(body),
                    .timeoutAsIdle = true};
  auto res = transport_.chat->Do(ctx, std::move(req));
  if (!res) return Fail(Wrapf(std::move(res).error(), "ollama stream http error"));
  auto& response = **res;
  if (response.statusCode != 200)
    return Failf("ollama stream returned {}: {}", response.status, ErrorBody(response, kChatErrorBytes));
  // The body is read inside this call, while res still owns the response. A failure in mid-stream
  // therefore comes back as the result of Stream.
  return ReadOllamaNDJSON(response.Body(), request.model, sink);
}

// Succeeds when the server answers 200. The generated text is read and dropped, and its content is
// never examined.
Status Provider::Warmup(const Context& ctx, std::string_view model) {
  NUVRA_TRY(std::string body, json::Marshal(WarmupPayload{.model = std::string(model), .keep_alive = transport_.keepAlive}));
  auto res = transport_.chat->Post(ctx, endpoints_.warmup, std::move(body), {{"Content-Type", "application/json"}});
  if (!res) return Fail(Wrapf(std::move(res).error(), "warmup http error"));
  auto& response = **res;
  if (response.statusCode != 200)
    return Failf("warmup ollama returned {}: {}", response.status, ErrorBody(response, kModelListErrorBytes));
  (void)http::ReadAll(response.Body());
  transport_.Log("warmup ollama done model={}", model);
  return Ok();
}

}  // namespace nuvra::ai::provider::ollama
