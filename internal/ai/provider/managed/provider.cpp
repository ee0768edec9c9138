/*
 * Puts the managed runtime in front of an OpenAI-compatible client. Chat and Stream first go
 * through Ensure, and only when it succeeds does a client built for that call send the request to
 * the runtime's endpoint. A failed reply then passes through WithDiagnostics, which adds what the
 * runtime can tell about its server. Discover never calls Ensure, so looking for the provider
 * starts nothing.
 */
#include "internal/ai/provider/managed/provider.h"

#include <fmt/format.h>

namespace nuvra::ai::provider::managed {
namespace {

std::string EndpointOf(const runtime::Manager* rt) {
  // Without a runtime the default port still gives Discover an address to report.
  return rt ? rt->Endpoint() : fmt::format("http://127.0.0.1:{}", runtime::kDefaultPort);
}

}  // namespace

port::Discovery Provider::Discover(const Context&) {
  port::Discovery out;
  auto& p = out.provider;
  p.id = "nuvra";
  p.name = "Nuvra Runtime";
  p.source = "managed";
  p.host = EndpointOf(rt_.get());
  // A null runtime counts as not installed, so Discover always has an answer.
  bool installed = rt_ && rt_->BinaryInstalled();
  p.state = installed ? domain::kStateReady : domain::kStateNotInstalled;
  p.available = installed;
  if (!installed) p.SetError("El runtime de Nuvra se descargará desde NuvraPlatform");
  return out;
}

Status Provider::Ensure(const Context& ctx, std::string_view model) {
  if (!rt_) return Fail(Error("el runtime administrado de Nuvra no está configurado", ErrorCode::kUserMessage));
  return rt_->EnsureRunning(ctx, model);
}

openaicompat::Provider Provider::Compat() const {
  openaicompat::Spec spec{.ProviderID = "nuvra",
                          .ProviderName = "Nuvra Runtime",
                          .BaseURL = EndpointOf(rt_.get()),
                          .ModelsPath = "/v1/models",
                          .ChatPath = "/v1/chat/completions"};
  return openaicompat::Provider(std::move(spec), transport_);
}

Result<domain::ChatResult> Provider::WithDiagnostics(Result<domain::ChatResult> result) const {
  // Errors from Ensure never get here: NUVRA_CHECK has already returned them to the caller.
  if (result || !rt_) return result;
  std::string diagnostics = rt_->Diagnostics();
  if (diagnostics.empty()) return result;
  Error err = result.error();
  // The first error's text stays in front and the error itself is kept as the cause.
  return Fail(Error::WithCause(fmt::format("{}; diagnóstico de llama-server: {}", err.Message(), diagnostics), err));
}

Result<domain::ChatResult> Provider::Chat(const Context& ctx, const domain::ChatRequest& request) {
  NUVRA_CHECK(Ensure(ctx, request.model));
  return WithDiagnostics(Compat().Chat(ctx, request));
}

Result<domain::ChatResult> Provider::Stream(const Context& ctx, const domain::ChatRequest& request,
                                            const port::ChunkSink& sink) {
  NUVRA_CHECK(Ensure(ctx, request.model));
  return WithDiagnostics(Compat().Stream(ctx, request, sink));
}

// Loading the model into the server is the warm-up.
Status Provider::Warmup(const Context& ctx, std::string_view model) { return Ensure(ctx, model); }

}  // namespace nuvra::ai::provider::managed
