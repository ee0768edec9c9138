/*
 * Carries font and update calls from the registry to the font catalog and the update controller,
 * and gives updater code a way to reach the application. The three operations that act on the
 * controller stop with the same error when there is none. UpdaterHost runs the other way, passing
 * events to the page and exit requests to a callback.
 */
#include "internal/bridge/system_service.h"

#include <cstdlib>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/log.h"

namespace nuvra::bridge {
namespace {

Error NotConfigured() { return Error("el actualizador no está configurado", ErrorCode::kUserMessage); }

}  // namespace

Result<std::vector<std::string>> SystemService::ListInstalledFonts() {
  // Without a catalog the call counts as cancelled, so a caller can tell it from a list of fonts.
  if (!fonts_) return Fail(Error::Canceled());
  return fonts_->List();
}

// The pointer goes on unchecked, null included, so the status can be asked for without a
// controller.
updater::UpdateStatus SystemService::GetUpdateStatus() { return updater::StatusOf(updates_); }

Result<updater::UpdateStatus> SystemService::CheckForUpdates() {
  if (!updates_) return Fail(NotConfigured());
  return updates_->Check(Context::Background());
}

Result<updater::UpdateStatus> SystemService::InstallAvailableUpdate() {
  if (!updates_) return Fail(NotConfigured());
  return updates_->Install(Context::Background());
}

Status SystemService::RestartToApplyUpdate() {
  if (!updates_) return Fail(NotConfigured());
  return updates_->Restart(Context::Background());
}

void RegisterSystemService(Registry& registry, SystemService* s) {
  using S = SystemService;
  registry.Service("SystemService", s)
      .Method("ListInstalledFonts", &S::ListInstalledFonts)
      .Method("GetUpdateStatus", &S::GetUpdateStatus)
      .Method("CheckForUpdates", &S::CheckForUpdates)
      .Method("InstallAvailableUpdate", &S::InstallAvailableUpdate)
      .Method("RestartToApplyUpdate", &S::RestartToApplyUpdate);
}

UpdaterHost::UpdaterHost(Events& events, Registry& registry, std::string installDir, std::string executableName,
                         std::function<void(int)> exit)
    : events_(events),
      registry_(registry),
      installDir_(std::move(installDir)),
      executableName_(std::move(executableName)),
      exit_(std::move(exit)) {}

void UpdaterHost::Emit(std::string_view name, std::string dataJson) { events_.Emit(name, std::move(dataJson)); }

void UpdaterHost::Exit(int code) {
  // Calling an empty std::function throws, so a host built without a callback must take the
  // logging branch.
  if (exit_) exit_(code);
  else log::Printf("exit {} asked without a main loop to end", code);
}

}  // namespace nuvra::bridge
