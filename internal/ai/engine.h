// The AI engine: the one object through which the bound AI and model services
// reach everything assistant-related. It holds the model-access engine (the
// provider registry), the web searcher over Firecrawl, Tavily and DuckDuckGo,
// the chat service and the presentation studio, which share the searcher.
// Immutable after build; every part is safe for concurrent use.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/ai/chat/service.h"
#include "internal/ai/deck/studio.h"
#include "internal/ai/port/port.h"
#include "internal/websearch/searcher.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::ai {

// What build may be told besides the model engine; production keeps the
// defaults.
struct BuildOptions {
  std::string firecrawlEndpoint;   // empty: the service's own address
  std::string tavilyEndpoint;      // empty: the service's own address
  std::string duckDuckGoEndpoint;  // empty: the service's own address
  chat::ServiceOptions chat;
};

class Engine {
 public:
  std::shared_ptr<chat::Service> Chat;
  std::shared_ptr<const deck::Studio> Deck;

  // The deck operations; an engine without a studio fails them with
  // "context canceled".
  Result<std::string> GenerateDeckOutlineJSON(const Context& ctx, std::string_view requestJSON) const;
  Result<std::string> GenerateDeckJSON(const Context& ctx, std::string_view requestJSON) const;
  Result<std::string> EditDeckJSON(const Context& ctx, std::string_view requestJSON) const;

  // Stops the managed local model server; nothing without a model engine.
  void Shutdown() const;

  const std::shared_ptr<const websearch::MultiSearcher>& Web() const { return web_; }

 private:
  friend std::shared_ptr<Engine> build(std::shared_ptr<port::Engine> engine, BuildOptions options);
  std::shared_ptr<port::Engine> engine_;
  std::shared_ptr<const websearch::MultiSearcher> web_;
};

// The engine around the application's provider registry.
std::shared_ptr<Engine> New();

// The engine assembled around a given model engine (not null).
std::shared_ptr<Engine> build(std::shared_ptr<port::Engine> engine, BuildOptions options = {});

// The application's provider registry, with no key resolver. Kept in its own
// file so the registry's owner can wire providers and the managed runtime
// without touching the assembly.
std::shared_ptr<port::Engine> newApplicationRegistry();

}  // namespace nuvra::ai
