// The desktop application on GTK 3 + WebKitGTK: one main window whose page
// is served from the program's own files on the "nuvra" scheme, bound
// services called by method id through the page's "external" message
// handler, events to the page, single instance, native dialogs, printing and
// the application menu. No GTK type appears here.
//
// Thread rules: configure (Services, SetMenu, On*, NewWindow) before Run, on
// the thread that calls Run. Emit, the dialogs, printing, Window's methods
// and Quit are safe from any thread; calls run on the dispatcher's workers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "internal/shell/assets.h"
#include "internal/shell/menu.h"
#include "internal/shell/window_theme.h"

namespace nuvra::shell {

// The scheme and host the page is served from ("nuvra://app/").
inline constexpr char kScheme[] = "nuvra";
inline constexpr char kOrigin[] = "nuvra://app";

struct ApplicationOptions {
  std::string name = "Nuvra";
  std::string description;
  // Single-instance id; empty runs every launch as its own instance.
  std::string uniqueId;
  AssetSet assets;
  std::vector<std::string> fileAssociations;  // ".nuvradoc", ...
  // Driven by WebKitWebDriver: automation allowed and the window made when
  // the driver's session asks for it. (Run such launches without a unique
  // id, so a running instance does not take them over.) Only such a launch
  // may have its file dialogs answered by a test (dialog_answers.h).
  bool automation = false;
  // Web storage and cache folders; empty: "<XDG config>/<name>/webview" and
  // "<XDG cache>/<name>/webview".
  std::string dataDirectory;
  std::string cacheDirectory;
  // A later launch's arguments (its program path first) and working folder,
  // run on the main thread of the first instance.
  std::function<void(const std::vector<std::string>& args, const std::string& workingDirectory)> onSecondInstance;
};

struct WindowOptions {
  std::string name;
  std::string title;
  int width = 1024;
  int height = 768;
  std::string url = "/";  // path on the application's origin
  // Until the page reports its theme; then the theme's (window_theme.h).
  Colour background;
};

class Application;

// A window handle; the window itself exists once the application runs.
class Window {
 public:
  virtual ~Window() = default;
  virtual void Restore() = 0;  // un-minimise
  virtual void Focus() = 0;
};

class Application : public bridge::App {
 public:
  explicit Application(ApplicationOptions options);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Where services are bound (see bridge/registry.h).
  bridge::Registry& Services();
  void SetMenu(Menu menu);
  // The system asks to open a file with the application (the desktop's
  // "open with"); runs on the main thread.
  void OnFileOpened(std::function<void(const std::string& path)> handler);
  // The main window's page finished loading (each load); main thread.
  void OnPageLoaded(std::function<void()> handler);
  // The main window; made when the application starts running.
  Window& NewWindow(WindowOptions options);

  // Runs until the last window closes or Quit; a later launch hands its
  // arguments to the running instance and returns at once. Shutdown hooks
  // run before it returns.
  Status Run(int argc, char** argv);
  void Quit();

  // bridge::App
  void Emit(std::string_view name, std::string dataJson) override;
  Result<std::string> SaveFileDialog(const bridge::SaveDialogOptions& options) override;
  Result<std::string> OpenFileDialog(const bridge::OpenDialogOptions& options) override;
  Status PrintCurrentWindow() override;
  // Prints the current window to a PDF file without a dialog.
  Status PrintCurrentWindowToPDF(const std::string& path);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace nuvra::shell
