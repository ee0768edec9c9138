/*
 * Assembles the assistant from its parts and forwards the deck calls to the studio. The build step
 * makes three search backends, joins them in one searcher, and hands that searcher and the model
 * engine to both chat and studio. The finished object keeps its own references to the two shared
 * parts.
 */
#include "internal/ai/engine.h"

#include "internal/websearch/duckduckgo.h"
#include "internal/websearch/paid_searchers.h"

namespace nuvra::ai {

std::shared_ptr<Engine> build(std::shared_ptr<port::Engine> engine, BuildOptions options) {
  // The key functions ask at every search, so a key stored later counts at once.
  port::Engine* keys = engine.get();
  // The key function holds a plain pointer, so the model engine must outlive the searches made
  // here. The assembled engine keeps a shared reference to it for that purpose.
  auto firecrawl = websearch::NewFirecrawlSearcher(
      [keys] { return keys->FirecrawlAPIKey(); },
      options.firecrawlEndpoint.empty() ? std::string(websearch::kFirecrawlEndpoint) : options.firecrawlEndpoint);
  auto tavily = websearch::NewTavilySearcher(
      [keys] { return keys->TavilyAPIKey(); },
      options.tavilyEndpoint.empty() ? std::string(websearch::kTavilyEndpoint) : options.tavilyEndpoint);
  auto duckDuckGo = websearch::NewDuckDuckGoSearcher(options.duckDuckGoEndpoint.empty()
                                                         ? std::string(websearch::kDuckDuckGoEndpoint)
                                                         : options.duckDuckGoEndpoint);
  auto web = websearch::NewMultiSearcher(firecrawl, tavily, duckDuckGo);

  auto out = std::make_shared<Engine>();
  out->Chat = std::make_shared<chat::Service>(engine, web, std::move(options.chat));
  // Filled in while still mutable; once stored in Deck it can be reached only as const.
  auto studio = std::make_shared<deck::Studio>();
  studio->engine = engine;
  studio->web = web;
  out->Deck = std::move(studio);
  // These moves come last because the lines above still copy both pointers.
  out->engine_ = std::move(engine);
  out->web_ = std::move(web);
  return out;
}

std::shared_ptr<Engine> New() { return build(newApplicationRegistry()); }

Result<std::string> Engine::GenerateDeckOutlineJSON(const Context& ctx, std::string_view requestJSON) const {
  if (!Deck) return Fail(Error::Canceled());
  return Deck->GenerateOutlineJSON(ctx, requestJSON);
}

Result<std::string> Engine::GenerateDeckJSON(const Context& ctx, std::string_view requestJSON) const {
  if (!Deck) return Fail(Error::Canceled());
  return Deck->GenerateJSON(ctx, requestJSON);
}

Result<std::string> Engine::EditDeckJSON(const Context& ctx, std::string_view requestJSON) const {
  if (!Deck) return Fail(Error::Canceled());
  return Deck->EditJSON(ctx, requestJSON);
}

void Engine::Shutdown() const {
  // Chat and studio use this same model engine, so one call covers both.
  if (engine_) engine_->Shutdown();
}

}  // namespace nuvra::ai
