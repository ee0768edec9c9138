#include "internal/ai/chat/service.h"

#include "internal/ai/chat/editorial.h"
#include "internal/ai/chat/repair.h"
#include "internal/ai/chat/web.h"
#include "internal/ai/document/compile.h"
#include "internal/ai/skills/skills.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::ai::chat {

namespace {

struct WarmupRequest {
  std::string provider;
  std::string model;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("provider", s.provider);
    v("model", s.model);
  }
};

std::string focusSkillFor(std::string_view profileID) {
  if (profileID == "academic-essay" || profileID == "executive-report") return "focus-draft";
  if (profileID == "research-report") return "focus-research";
  return "focus-assist";
}

document::CompileRequest compileRequestFrom(const ChatRequestEnvelope& envelope,
                                            const std::vector<websearch::Result>& evidence) {
  document::CompileRequest request;
  request.skillId = envelope.buildSystem ? envelope.buildSystem->skillId : "auto";
  std::string title = envelope.buildSystem ? std::string(text::TrimSpace(envelope.buildSystem->title)) : "";
  request.title = title.empty() ? "Documento generado" : title;
  request.noteMode = envelope.buildSystem && envelope.buildSystem->mode == "note";
  request.webResults.reserve(evidence.size());
  for (const auto& item : evidence) request.webResults.push_back({item.title, item.url});
  return request;
}

}  // namespace

std::string lastUserMessage(const ChatRequestEnvelope& envelope) {
  const auto& messages = envelope.request.messages;
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == "user") return it->content;
  }
  return {};
}

bool isLocalRequest(const ChatRequestEnvelope& envelope) {
  return (envelope.buildSystem && envelope.buildSystem->compact) ||
         text::EqualFold(text::TrimSpace(envelope.request.provider), "nuvra");
}

std::string contextSkillID(const ChatRequestEnvelope& envelope) {
  return envelope.buildSystem ? envelope.buildSystem->skillId : std::string();
}

void routeAutomaticSkill(ChatRequestEnvelope& envelope) {
  if (!envelope.buildSystem) return;
  std::string& skill = envelope.buildSystem->skillId;
  if (isLocalRequest(envelope)) {
    if (skills::IsLocalSkill(skill)) return;
    const std::string resolved = skills::ResolveSkill(skill).id;
    skill = "local-assist";
    if (text::EqualFold(text::TrimSpace(envelope.request.model), "nuvra-focus-v1")) skill = focusSkillFor(resolved);
    return;
  }
  if (skills::ResolveSkill(skill).id != "auto") return;
  std::string inferred = skills::InferSkill(lastUserMessage(envelope));
  if (inferred != "auto") skill = inferred;
}

prompt::SystemPromptInput systemPromptInputFrom(const prompt::DocumentContext& c) {
  prompt::SystemPromptInput in;
  in.Title = c.title;
  in.Selection = c.selection;
  in.CurrentBlock = c.currentBlock;
  in.Excerpt = c.excerpt;
  in.Outline = c.outline;
  in.StyleSummary = c.styleSummary;
  in.ExcerptChars = static_cast<int64_t>(text::RuneCount(c.excerpt));
  in.TotalChars = c.totalCharCount;
  in.Mode = c.mode;
  in.FileKind = c.fileKind;
  in.ActiveSlide = c.activeSlide;
  in.SkillID = c.skillId;
  in.Compact = c.compact;
  return in;
}

void resolveSystemPrompt(ChatRequestEnvelope& envelope, const Clock& clock) {
  if (!envelope.buildSystem) return;
  prompt::SystemPromptInput in = systemPromptInputFrom(*envelope.buildSystem);
  in.Compact = envelope.buildSystem->compact || text::EqualFold(text::TrimSpace(envelope.request.provider), "nuvra");
  envelope.request.system = prompt::BuildSystemPrompt(in, clock);
}

Service::Service(std::shared_ptr<port::Engine> registry, std::shared_ptr<const websearch::MultiSearcher> web,
                 ServiceOptions options)
    : registry_(std::move(registry)), web_(web), options_(std::move(options)), images_(web, options_.network) {}

Result<std::string> Service::runTurn(const Context& parent, TurnKind kind, std::string_view streamID,
                                     std::string_view requestJSON, const port::ChunkSink* sink) const {
  const bool streamed = kind == TurnKind::kStreamed;
  // A streamed turn with an id is cancellable as a whole: every call below
  // runs under the turn's context, so a cancel stops whichever step is
  // running and the turn ends with the cancellation.
  Context ctx = parent;
  std::function<void()> releaseTurn = [] {};
  if (streamed && !streamID.empty()) std::tie(ctx, releaseTurn) = turns_.Register(parent, streamID);
  struct TurnEnd {
    std::function<void()>& release;
    ~TurnEnd() { release(); }
  } turnEnd{releaseTurn};
  ChatRequestEnvelope envelope;
  if (auto decoded = json::UnmarshalInto(requestJSON, envelope); !decoded) {
    return Fail(Error::Wrap(streamed ? "decode local AI stream request" : "decode local AI chat request",
                            std::move(decoded).error()));
  }
  routeAutomaticSkill(envelope);
  resolveSystemPrompt(envelope, *options_.clock);
  if (envelope.request.messages.empty() && text::IsBlank(envelope.request.system)) {
    return Fail(Error(streamed ? "local AI stream request has no messages" : "local AI chat request has no messages"));
  }
  WebEnrichment web = maybeEnrichWithWeb(ctx, {web_.get(), options_.network, options_.clock}, envelope);
  envelope.request.system = std::move(web.system);
  // Research swallows its failures; a cancelled turn must not go on to the model.
  NUVRA_CHECK(ctx.Err());

  if (!registry_) return Fail(Error::Canceled());
  const port::ChunkSink noSink;
  Result<domain::ChatResult> main = !streamed ? registry_->Chat(ctx, envelope.request)
                                    : !streamID.empty()
                                        ? registry_->StreamChatWithID(ctx, streamID, envelope.request, *sink)
                                        : registry_->StreamChat(ctx, envelope.request, *sink);
  if (!main) return Fail(std::move(main).error());

  RepairCalls calls{registry_.get(), std::string(streamed ? streamID : std::string_view())};
  domain::ChatResult result = salvageUnstructuredResponse(envelope, std::move(*main));
  result = repairPlaceholderAction(ctx, calls, envelope, std::move(result));
  if (streamed) result = repairAnswerAsPatch(ctx, calls, envelope, std::move(result));
  result = repairEditorialQuality(ctx, calls, envelope, std::move(result));
  result = repairRaggedTable(ctx, calls, envelope, std::move(result));
  result = enforceWebEvidence(std::move(result), web.evidence, web.current);
  // A repair keeps its input when its call fails, so a cancel there shows only here.
  NUVRA_CHECK(ctx.Err());

  result = document::Compile(ctx, &images_, compileRequestFrom(envelope, web.evidence), std::move(result),
                             *options_.clock);
  NUVRA_CHECK(ctx.Err());
  auto encoded = json::Marshal(result);
  if (!encoded) {
    return Fail(Error::Wrap(streamed ? "marshal local AI stream result" : "marshal local AI chat result",
                            std::move(encoded).error()));
  }
  return std::move(*encoded);
}

Result<std::string> Service::ChatJSON(const Context& ctx, std::string_view requestJSON) const {
  return runTurn(ctx, TurnKind::kOneShot, {}, requestJSON, nullptr);
}

Result<std::string> Service::StreamChatWithIDJSON(const Context& ctx, std::string_view streamID,
                                                  std::string_view requestJSON, const port::ChunkSink& sink) const {
  return runTurn(ctx, TurnKind::kStreamed, streamID, requestJSON, &sink);
}

Result<std::string> Service::WarmupModelJSON(const Context& ctx, std::string_view warmupJSON) const {
  if (!registry_) return Fail(Error::Canceled());
  WarmupRequest request;
  if (auto decoded = json::UnmarshalInto(warmupJSON, request); !decoded) {
    return Fail(Error::Wrap("decode warmup request", std::move(decoded).error()));
  }
  if (text::IsBlank(request.provider) || text::IsBlank(request.model)) {
    return Fail(Error("warmup requires provider and model"));
  }
  NUVRA_CHECK(registry_->Warmup(ctx, request.provider, request.model));
  return std::string("ok");
}

bool Service::CancelStream(std::string_view streamID) const {
  if (!registry_) return false;
  const bool turn = turns_.Cancel(streamID);
  const bool call = registry_->Streams().Cancel(streamID);
  return turn || call;
}

Result<std::string> Service::BuildSystemPrompt(std::string_view contextJSON) const {
  prompt::DocumentContext context;
  if (auto decoded = json::UnmarshalInto(contextJSON, context); !decoded) {
    return Fail(Error::Wrap("decode document context", std::move(decoded).error()));
  }
  return prompt::BuildSystemPrompt(systemPromptInputFrom(context), *options_.clock);
}

bool Service::WebSearchEnabled() const { return web_ && !web_->Backends().empty(); }

Result<std::string> Service::ListLocalModelsJSON(const Context& ctx) const {
  if (!registry_) return Fail(Error::Canceled());
  NUVRA_TRY(auto catalog, registry_->Discover(ctx));
  auto encoded = json::Marshal(catalog);
  if (!encoded) return Fail(Error::Wrap("marshal local AI catalog", std::move(encoded).error()));
  return std::move(*encoded);
}

bool Service::HasProviderAPIKey(std::string_view provider) const {
  return registry_ ? registry_->HasProviderAPIKey(provider) : false;
}

Status Service::SetProviderAPIKey(std::string_view provider, std::string_view key) const {
  if (!registry_) return Fail(Error::Canceled());
  return registry_->SetProviderAPIKey(provider, key);
}

Status Service::DeleteProviderAPIKey(std::string_view provider) const {
  if (!registry_) return Fail(Error::Canceled());
  return registry_->DeleteProviderAPIKey(provider);
}

Status Service::InstallModel(const Context& ctx, std::string_view modelID, port::InstallProgressSink progress) const {
  if (!registry_) return Fail(Error::Canceled());
  return registry_->InstallModel(ctx, modelID, std::move(progress));
}

Status Service::RemoveModel(const Context& ctx, std::string_view modelID) const {
  if (!registry_) return Fail(Error::Canceled());
  return registry_->RemoveModel(ctx, modelID);
}

void Service::Shutdown() const {
  if (registry_) registry_->Shutdown();
}

}  // namespace nuvra::ai::chat
