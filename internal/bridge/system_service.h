// SystemService: the installed font families and the self-update controls of
// the settings screen. Without an update controller the status reads
// "unconfigured" and the other update operations fail. Thread-safe (the
// controller serialises its own operations).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/bridge/app.h"
#include "internal/bridge/registry.h"
#include "internal/fonts/catalog.h"
#include "internal/updater/controller.h"

namespace nuvra::bridge {

class SystemService {
 public:
  // Either may be null; both must outlive the service.
  SystemService(fonts::Catalog* fonts, updater::Controller* updates) : fonts_(fonts), updates_(updates) {}

  Result<std::vector<std::string>> ListInstalledFonts();
  updater::UpdateStatus GetUpdateStatus();
  Result<updater::UpdateStatus> CheckForUpdates();
  Result<updater::UpdateStatus> InstallAvailableUpdate();
  Status RestartToApplyUpdate();

 private:
  fonts::Catalog* fonts_;
  updater::Controller* updates_;
};

// Binds the methods under "SystemService"; `service` may be null.
void RegisterSystemService(Registry& registry, SystemService* service);

// What the update controller needs of the running application: events to
// the page, where this copy is installed, and an orderly exit.
class UpdaterHost : public updater::Application {
 public:
  // `installDir` is empty for a copy that was not unpacked from a release
  // archive (a development build), so an update never replaces a build tree.
  // `exit` asks the main loop to end with a code; without it Exit is logged
  // and ignored, never a process exit from the calling thread.
  UpdaterHost(Events& events, Registry& registry, std::string installDir, std::string executableName = "nuvra",
              std::function<void(int)> exit = {});

  void Emit(std::string_view name, std::string dataJson) override;
  std::string InstallDir() const override { return installDir_; }
  std::string ExecutableName() const override { return executableName_; }
  void Exit(int code) override;

 private:
  Events& events_;
  Registry& registry_;
  std::string installDir_;
  std::string executableName_;
  std::function<void(int)> exit_;
};

}  // namespace nuvra::bridge
