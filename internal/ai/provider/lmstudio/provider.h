// Provider connects to LM Studio: the models its `lms` tool lists and its
// local server offers, one-shot chats, streamed chats through the
// OpenAI-compatible `lmstudio` row, and a warm-up that pings the server. The
// token comes from LM_API_TOKEN at every request. No state between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/ai/port/port.h"
#include "internal/ai/provider/openaicompat/provider.h"

namespace nuvra::ai::provider::lmstudio {

// The server's addresses; tests point them at a stand-in.
struct Endpoints {
  std::string discoveryModels = "http://localhost:1234/v1/models";
  std::string warmupModels = "http://127.0.0.1:1234/v1/models";
  std::string chat = "http://127.0.0.1:1234/v1/chat/completions";
  std::string streamBase = "http://127.0.0.1:1234";  // base of the `lmstudio` row
};

// Merges the tool's and the server's models (a server model lays itself over
// the tool's model of the same key) and sorts them: ready first, then by
// lower-case name; ties keep the merged order.
std::vector<domain::LocalModel> MergeModels(std::vector<domain::LocalModel> cli,
                                            std::vector<domain::LocalModel> server);

// Runs a program (looked up on the search path) to its end under the context
// and returns its standard output. Failures read "name args: cause", the
// cause followed by the program's standard error when it wrote any.
Result<std::string> RunCommand(const Context& ctx, const std::string& name, const std::vector<std::string>& args);

class Provider : public port::Provider, public port::Warmer {
 public:
  explicit Provider(port::Transport transport, Endpoints endpoints = {});

  Result<domain::ChatResult> Chat(const Context& ctx, const domain::ChatRequest& request) override;
  port::Discovery Discover(const Context& ctx) override;
  std::string ID() const override { return "lmstudio"; }
  Result<domain::ChatResult> Stream(const Context& ctx, const domain::ChatRequest& request,
                                    const port::ChunkSink& sink) override;
  Status Warmup(const Context& ctx, std::string_view model) override;

 private:
  Result<std::vector<domain::LocalModel>> FetchCLIModels(const Context& ctx);
  Result<std::vector<domain::LocalModel>> FetchServerModels(const Context& ctx);

  port::Transport transport_;
  Endpoints endpoints_;
  openaicompat::Provider compat_;
};

}  // namespace nuvra::ai::provider::lmstudio
