// What both programs build for the bound services: the update controller,
// the services and their registration, and the stdio serving loop.
#pragma once

#include <functional>
#include <memory>

#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "internal/bridge/services.h"
#include "internal/bridge/system_service.h"
#include "internal/updater/controller.h"

namespace nuvra::startup {

// Lives until the process ends.
struct Backend {
  std::unique_ptr<bridge::UpdaterHost> updaterHost;
  std::unique_ptr<updater::Controller> updates;  // none: updates unconfigured
  std::unique_ptr<bridge::Services> services;
};

// Both transports register the same set.
void BuildServices(Backend& backend, bridge::Registry& registry, bridge::App& app, std::function<void(int)> exit,
                   bridge::ServicesOptions options = {});

// Serves the bound methods as JSON lines on standard input and output until
// the input ends; the process's exit code.
int RunStdio();

}  // namespace nuvra::startup
