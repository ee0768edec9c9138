// Start-up: builds the desktop application, binds the services to the web
// interface and runs the window. With --bridge-stdio the same bound methods
// are served as JSON lines on standard input and output, without a window.
#include <atomic>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "internal/ai/engine.h"
#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "internal/bridge/services.h"
#include "internal/bridge/stdio_transport.h"
#include "internal/bridge/system_service.h"
#include "internal/platform/config/env.h"
#include "internal/platform/menu/menu.h"
#include "internal/shell/application.h"
#include "internal/updater/controller.h"
#include "internal/updater/install_folder.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::shell {
AssetSet FrontendAssets();
}

namespace {

using namespace nuvra;

bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

// The single-instance id a driven launch may be given by its test; empty
// (its own instance) when none is set.
std::string TestApplicationID() {
  const char* id = std::getenv("NUVRA_TEST_APPLICATION_ID");
  return id ? std::string(id) : std::string();
}

// A driven launch may send the web searchers to its test's loopback server
// (NUVRA_TEST_WEB_SEARCH_URL), so research never leaves the machine; any
// other launch gets the default engine.
std::shared_ptr<ai::Engine> TestAIEngine(bool automation) {
  const char* url = automation ? std::getenv("NUVRA_TEST_WEB_SEARCH_URL") : nullptr;
  if (!url || !*url) return nullptr;
  ai::BuildOptions options;
  options.firecrawlEndpoint = options.tavilyEndpoint = options.duckDuckGoEndpoint = url;
  return ai::build(ai::newApplicationRegistry(), std::move(options));
}

// What start-up builds for the bound services; lives until the process ends.
struct Backend {
  std::unique_ptr<bridge::UpdaterHost> updaterHost;
  std::unique_ptr<updater::Controller> updates;  // none: updates unconfigured
  std::unique_ptr<bridge::Services> services;
};

// The update controller, the services and their registration. Both
// transports register the same set.
void BuildServices(Backend& backend, bridge::Registry& registry, bridge::App& app, std::function<void(int)> exit,
                   bridge::ServicesOptions options = {}) {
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

}  // namespace

int main(int argc, char** argv) {
  // First, so every later reading of the environment sees these files.
  nuvra::platform::config::LoadLocalEnvFiles();
  if (HasFlag(argc, argv, "--bridge-stdio")) return RunStdio();

  namespace shell = nuvra::shell;
  bool automation = HasFlag(argc, argv, "--automation");
  // Late-bound holders read by the hand-over handlers, which may run on the
  // shell's threads before they are filled.
  std::atomic<nuvra::bridge::DocumentService*> documents{nullptr};
  std::atomic<shell::Window*> window{nullptr};

  shell::ApplicationOptions options;
  options.name = "Nuvra";
  options.description = "Editor de documentos y apuntes con asistencia de IA";
  // A driven launch stays its own instance, so a running copy does not take
  // it over; a test on a private bus may give it an id of its own to check
  // the hand-over from a second launch (started with the same id).
  options.uniqueId = automation ? TestApplicationID() : "com.brivenco.nuvra";
  options.assets = shell::FrontendAssets();
  options.fileAssociations = {".nuvradoc", ".docx", ".pdf"};
  options.automation = automation;
  options.onSecondInstance = [&documents, &window](const std::vector<std::string>& args,
                                                   const std::string& workingDirectory) {
    if (auto* docs = documents.load())
      for (size_t i = 1; i < args.size(); ++i) docs->QueueAssociatedDocumentFrom(args[i], workingDirectory);
    if (auto* w = window.load()) {
      w->Restore();
      w->Focus();
    }
  };

  shell::Application app(std::move(options));
  app.SetMenu(nuvra::platform::menu::New(app));

  Backend backend;
  // An exit asked by the updater ends the main loop; the shutdown hooks then
  // run on this thread and main returns the code.
  std::atomic<int> exitCode{0};
  nuvra::bridge::ServicesOptions services;
  services.aiEngine = TestAIEngine(automation);
  BuildServices(
      backend, app.Services(), app,
      [&app, &exitCode](int code) {
        exitCode = code;
        app.Quit();
      },
      std::move(services));
  documents = &backend.services->Documents();

  app.OnFileOpened([&documents, &window](const std::string& path) {
    if (auto* docs = documents.load()) docs->QueueAssociatedDocument(path);
    if (auto* w = window.load()) {
      w->Restore();
      w->Focus();
    }
  });

  shell::WindowOptions main;
  main.title = "Nuvra";
  main.width = 1440;
  main.height = 960;
  main.url = "/";
  main.background = {27, 38, 54, 255};
  window = &app.NewWindow(main);

  for (int i = 1; i < argc; ++i) backend.services->Documents().QueueAssociatedDocument(argv[i]);

  nuvra::Status status = app.Run(argc, argv);
  if (!status) {
    nuvra::log::Printf("{}", status.error().Message());
    return 1;
  }
  return exitCode;
}
