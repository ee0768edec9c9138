// The application's provider registry. Until the providers and the managed
// runtime are wired in here, it keeps API keys in the system keychain and
// serves no models.
#include <chrono>

#include "internal/ai/credentials/store.h"
#include "internal/ai/engine.h"
#include "internal/ai/provider/registry.h"
#include "internal/platform/http/client.h"
#include "internal/platform/keychain/keychain.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::ai {

std::shared_ptr<port::Engine> newApplicationRegistry() {
  port::Transport transport;
  platform::http::ClientOptions discovery;
  discovery.timeout = std::chrono::seconds(5);
  transport.discovery = std::make_shared<platform::http::Client>(discovery);
  transport.chat = std::make_shared<platform::http::Client>();
  transport.keepAlive = "5m";
  transport.logf = [](std::string_view line) { log::Line(std::string("[ai] ") + std::string(line)); };
  credentials::Store store(std::string(credentials::kService), platform::keychain::NewSecretService());
  return std::make_shared<provider::Registry>(std::move(transport), std::move(store), nullptr);
}

}  // namespace nuvra::ai
