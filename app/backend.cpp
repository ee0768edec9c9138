#include "app/backend.h"

#include <atomic>
#include <csignal>

#include "internal/bridge/stdio_transport.h"
#include "internal/updater/install_folder.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::startup {

void BuildServices(Backend& backend, bridge::Registry& registry, bridge::App& app, std::function<void(int)> exit,
                   bridge::ServicesOptions options) {
  // An installed copy updates its own folder; one run from the build tree
  // has none and refuses to install updates.
  backend.updaterHost =
      std::make_unique<bridge::UpdaterHost>(app, registry, updater::RunningInstallFolder(), "nuvra", std::move(exit));
  auto controller = updater::New(backend.updaterHost.get(), updater::UpdatePublicKey());
  if (controller) backend.updates = std::move(*controller);
  else log::Printf("Nuvra updater disabled: {}", controller.error().Message());

  backend.services = std::make_unique<bridge::Services>(&app, backend.updates.get(), std::move(options));
  bridge::Register(registry, *backend.services);
}

int RunStdio() {
  // A reader that goes away must not kill the process mid-reply.
  std::signal(SIGPIPE, SIG_IGN);
  bridge::Registry registry;
  bridge::StdioTransport transport(registry, 0, 1);
  Backend backend;
  // Without a window the asked exit code is kept until the input ends.
  std::atomic<int> exitCode{0};
  BuildServices(backend, registry, transport, [&exitCode](int code) { exitCode = code; });
  Status status = transport.Run();
  registry.RunShutdownHooks();
  if (!status) {
    log::Printf("{}", status.error().Message());
    return 1;
  }
  return exitCode;
}

}  // namespace nuvra::startup
