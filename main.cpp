// Start-up: builds the desktop application, binds the services to the web
// interface and runs the window. With --bridge-stdio the same bound methods
// are served as JSON lines on standard input and output, without a window.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "internal/bridge/stdio_transport.h"
#include "internal/platform/shell/application.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::platform::shell {
AssetSet FrontendAssets();
}

namespace {

using namespace nuvra;

bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

// Binds the services the page calls. Both transports register the same set.
void RegisterServices(bridge::Registry& registry, bridge::App& app) {
  (void)registry;
  (void)app;
}

int RunStdio() {
  // A reader that goes away must not kill the process mid-reply.
  std::signal(SIGPIPE, SIG_IGN);
  bridge::Registry registry;
  bridge::StdioTransport transport(registry, 0, 1);
  RegisterServices(registry, transport);
  Status status = transport.Run();
  registry.RunShutdownHooks();
  if (!status) {
    log::Printf("{}", status.error().Message());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasFlag(argc, argv, "--bridge-stdio")) return RunStdio();

  namespace shell = nuvra::platform::shell;
  bool automation = HasFlag(argc, argv, "--automation");
  shell::Window* window = nullptr;  // filled once the window is made

  shell::ApplicationOptions options;
  options.name = "Nuvra";
  options.description = "Editor de documentos y apuntes con asistencia de IA";
  // A driven launch stays its own instance.
  options.uniqueId = automation ? "" : "com.brivenco.nuvra";
  options.assets = shell::FrontendAssets();
  options.fileAssociations = {".nuvradoc", ".docx", ".pdf"};
  options.automation = automation;
  options.onSecondInstance = [&window](const std::vector<std::string>&, const std::string&) {
    if (window) {
      window->Restore();
      window->Focus();
    }
  };

  shell::Application app(std::move(options));
  RegisterServices(app.Services(), app);
  app.OnFileOpened([&window](const std::string&) {
    if (window) {
      window->Restore();
      window->Focus();
    }
  });

  shell::WindowOptions main;
  main.title = "Nuvra";
  main.width = 1440;
  main.height = 960;
  main.url = "/";
  main.background = {27, 38, 54, 255};
  window = &app.NewWindow(main);

  nuvra::Status status = app.Run(argc, argv);
  if (!status) {
    nuvra::log::Printf("{}", status.error().Message());
    return 1;
  }
  return 0;
}
