// The window program: builds the desktop application, binds the services to
// the web interface and runs the window. The `nuvra` command starts it for
// every launch but --bridge-stdio, which it serves itself without loading the
// window's libraries.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/backend.h"
#include "app/tunables.h"
#include "internal/ai/engine.h"
#include "internal/platform/config/env.h"
#include "internal/platform/menu/menu.h"
#include "internal/shell/application.h"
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

}  // namespace

int main(int argc, char** argv) {
  nuvra::startup::RestoreTunables();
  // First, so every later reading of the environment sees these files.
  nuvra::platform::config::LoadLocalEnvFiles();
  if (HasFlag(argc, argv, "--bridge-stdio")) return nuvra::startup::RunStdio();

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
  app.SetMenu(nuvra::platform::menu::New(
      [&app](std::string_view actionId) { nuvra::bridge::EmitValue(app, "nuvra:menu-action", std::string(actionId)); }));

  nuvra::startup::Backend backend;
  // An exit asked by the updater ends the main loop; the shutdown hooks then
  // run on this thread and main returns the code.
  std::atomic<int> exitCode{0};
  nuvra::bridge::ServicesOptions services;
  services.aiEngine = TestAIEngine(automation);
  nuvra::startup::BuildServices(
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
