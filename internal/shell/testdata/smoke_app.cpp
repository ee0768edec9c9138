// Test-only application: the real shell with a test service and page, for
// the WebKitWebDriver smoke test and the start-up benchmark. Not shipped.
//   --automation        driven by WebKitWebDriver
//   --measure-start     print "loaded <epoch ms>" when the page has loaded, then quit
//   --page=frontend     serve the product's embedded interface instead
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/bridge/app.h"
#include "internal/shell/application.h"

namespace nuvra::shell {
// Declared by hand instead of through a header, so name and namespace must match the definitions
// or the link fails.
AssetSet SmokePageAssets();
AssetSet FrontendAssets();
}  // namespace nuvra::shell

namespace {

using namespace nuvra;
namespace shell = nuvra::shell;

struct Launch {
  std::vector<std::string> args;
  std::string workingDirectory;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("args", s.args);
    v("workingDirectory", s.workingDirectory);
  }
};

struct Point {
  int64_t x = 0;
  std::string label;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("x", s.x);
    v("label", s.label, json::kOmitEmpty);
  }
};

struct Tick {
  int64_t seq = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("seq", s.seq);
  }
};

// The bound methods run on dispatcher work while main's callbacks add to the two lists, so mu
// guards launches and opened, and both sides must hold it.
struct SmokeService {
  // Null until main has built the Application. EmitTicks, PrintToPDF and the dialog methods
  // dereference it unchecked, so it must be set before Run lets a page call them.
  shell::Application* app = nullptr;
  std::mutex mu;
  std::vector<Launch> launches;
  std::vector<std::string> opened;

  std::string Echo(const std::string& text) { return text; }
  int64_t Add(int64_t a, int64_t b) { return a + b; }
  // The nuvra:: qualifier is needed: inside this struct plain Fail finds the member, which hides
  // the namespace's function.
  Status Fail(const std::string& message) { return nuvra::Fail(Error(message)); }
  Status FailCoded(const std::string& message) { return nuvra::Fail(Error(message, ErrorCode::kNotFound)); }
  // Works on its own copy of the point: x = 3 with dx = 4 comes back as x = 7 with the label
  // unchanged.
  Result<Point> Move(Point p, int64_t dx) {
    p.x += dx;
    return p;
  }
  // Sends seq 0 to n - 1 in order, so n = 3 gives 0, 1, 2. Zero or a negative n sends nothing, yet
  // n is still returned as it came.
  int64_t EmitTicks(int64_t n) {
    for (int64_t i = 0; i < n; ++i) bridge::EmitValue(*app, "smoke:tick", Tick{i});
    return n;
  }
  // The copy is made before the lock is released, so the caller can encode it while another launch
  // is being added.
  std::vector<Launch> SecondInstances() {
    std::lock_guard lock(mu);
    return launches;
  }
  std::vector<std::string> OpenedFiles() {
    std::lock_guard lock(mu);
    return opened;
  }
  void Touch() {}
  Status PrintToPDF(const std::string& path) { return app->PrintCurrentWindowToPDF(path); }
  Result<std::string> SaveDialog(const std::string& title) {
    bridge::SaveDialogOptions o;
    o.title = title;
    o.defaultFilename = "smoke.nuvradoc";
    return app->SaveFileDialog(o);
  }
  Result<std::string> OpenDialog(const std::string& title) {
    bridge::OpenDialogOptions o;
    o.title = title;
    return app->OpenFileDialog(o);
  }
};

// Stands for a service whose component is missing.
struct AbsentService {
  // main registers this type with a null object. The two methods cover a return type that can
  // carry an error and one, the plain bool below, that cannot.
  Result<std::string> Value() { return "never"; }
  bool Flag() { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  // Flags combine in any order and unknown arguments are passed over here; the same argv goes on
  // to Run.
  bool automation = false, measure = false, frontend = false;
  for (int i = 1; i < argc; ++i) {
    automation |= std::strcmp(argv[i], "--automation") == 0;
    measure |= std::strcmp(argv[i], "--measure-start") == 0;
    frontend |= std::strcmp(argv[i], "--page=frontend") == 0;
  }
  // Declared before app so that it is destroyed after it: the callbacks and the registered methods
  // refer to this object.
  SmokeService service;

  shell::ApplicationOptions options;
  // With no data or cache directory set, this name also becomes part of the web view's storage
  // paths, as in Nuvra/webview under the user's config directory.
  options.name = "Nuvra";
  options.description = "smoke";
  // Unique even when driven, so a second launch can be handed over.
  options.uniqueId = measure ? "" : "com.brivenco.nuvra.smoke";
  options.assets = frontend ? shell::FrontendAssets() : shell::SmokePageAssets();
  // Besides admitting a driver, this leaves the question about unsaved work to the driver instead
  // of the shell's own dialog.
  options.automation = automation;
  options.onSecondInstance = [&](const std::vector<std::string>& args, const std::string& cwd) {
    std::lock_guard lock(service.mu);
    service.launches.push_back({args, cwd});
  };
  // options is moved from here, so later code reads the local flags instead.
  shell::Application app(std::move(options));
  service.app = &app;
  if (measure)
    app.OnPageLoaded([&app] {
      // Wall-clock time, because a benchmark in another process can subtract its own start time
      // from it; a steady clock has no epoch they are sure to share.
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
      std::printf("loaded %lld\n", static_cast<long long>(ms));
      // Output to a pipe is buffered in full, so flushing hands the line to the reader before
      // shutdown begins.
      std::fflush(stdout);
      app.Quit();
    });
  app.OnFileOpened([&](const std::string& path) {
    std::lock_guard lock(service.mu);
    service.opened.push_back(path);
  });

  app.Services()
      .Service("SmokeService", &service)
      .Method("Echo", &SmokeService::Echo)
      .Method("Add", &SmokeService::Add)
      .Method("Fail", &SmokeService::Fail)
      .Method("FailCoded", &SmokeService::FailCoded)
      .Method("Move", &SmokeService::Move)
      .Method("EmitTicks", &SmokeService::EmitTicks)
      .Method("SecondInstances", &SmokeService::SecondInstances)
      .Method("OpenedFiles", &SmokeService::OpenedFiles)
      .Method("Touch", &SmokeService::Touch)
      .Method("PrintToPDF", &SmokeService::PrintToPDF)
      .Method("SaveDialog", &SmokeService::SaveDialog)
      .Method("OpenDialog", &SmokeService::OpenDialog);
  // The type is spelled out because it cannot be deduced from nullptr.
  app.Services()
      .Service<AbsentService>("AbsentService", nullptr)
      .Method("Value", &AbsentService::Value)
      .Method("Flag", &AbsentService::Flag);

  shell::Menu menu;
  menu.AddRole(shell::MenuRole::kAppMenu);
  auto& file = menu.AddSubmenu("File");
  // The payload is already JSON text, hence the inner quotes; EmitTicks passes a value to be
  // encoded instead.
  file.AddText("Smoke", "CmdOrCtrl+Shift+k", [&] { app.Emit("smoke:menu", "\"smoke\""); });
  file.AddText("Copy twin", "CmdOrCtrl+c", [] {});  // left to the page's editor
  menu.AddRole(shell::MenuRole::kEditMenu);
  auto& view = menu.AddSubmenu("View");
  view.AddRole(shell::MenuRole::kResetZoom);
  view.AddRole(shell::MenuRole::kZoomIn);
  view.AddRole(shell::MenuRole::kZoomOut);
  view.AddSeparator();
  view.AddRole(shell::MenuRole::kToggleFullScreen);
  menu.AddRole(shell::MenuRole::kWindowMenu);
  // The menu is moved away, so the file and view references are not to be used past this point.
  app.SetMenu(std::move(menu));

  shell::WindowOptions window;
  window.title = "Nuvra";
  window.width = 1024;
  window.height = 768;
  // Shows until the page reports a theme of "light" or "dark", whose background then replaces it.
  window.background = {27, 38, 54, 255};
  app.NewWindow(window);

  auto status = app.Run(argc, argv);
  return status ? 0 : 1;
}
