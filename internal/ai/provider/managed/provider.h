// Provider serves the managed models ("nuvra"): before every chat, stream and
// warm-up it makes the runtime's local model server run the requested model,
// then talks to that server as an OpenAI-compatible endpoint. Its discovery
// only tells whether the server is installed; the models themselves come
// from the runtime's catalog. No state of its own; safe for many callers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/ai/port/port.h"
#include "internal/ai/provider/openaicompat/provider.h"
#include "internal/ai/runtime/manager.h"

namespace nuvra::ai::provider::managed {

class Provider : public port::Provider, public port::Warmer {
 public:
  // `rt` may be null: every call then fails as not configured.
  Provider(std::shared_ptr<runtime::Manager> rt, port::Transport transport)
      : rt_(std::move(rt)), transport_(std::move(transport)) {}

  Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) override;
  port::Discovery Discover(const Context& ctx) override;
  std::string ID() const override { return "nuvra"; }
  Result<domain::ChatResult> Stream(const Context& ctx, const domain::ChatRequest& request,
                                    const port::ChunkSink& sink) override;
  Status Warmup(const Context& ctx, std::string_view model) override;

 private:
  Status Ensure(const Context& ctx, std::string_view model);
  openaicompat::Provider Compat() const;
  Result<domain::ChatResult> WithDiagnostics(Result<domain::ChatResult> result) const;

  std::shared_ptr<runtime::Manager> rt_;
  port::Transport transport_;
};

}  // namespace nuvra::ai::provider::managed
