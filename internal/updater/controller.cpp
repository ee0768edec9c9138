#include "internal/updater/controller.h"

#include <thread>

#include "internal/platform/config/env.h"
#include "internal/updater/linux_updater.h"
#include "internal/updater/version.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::updater {
namespace {

void ScheduleOnThread(std::chrono::milliseconds delay, std::function<void()> fn) {
  std::thread([delay, fn = std::move(fn)] {
    std::this_thread::sleep_for(delay);
    fn();
  }).detach();
}

}  // namespace

Controller::Controller(Application* app, std::string channel, std::unique_ptr<SelfUpdater> updater,
                       ControllerOptions options)
    : app_(app), channel_(std::move(channel)), updater_(std::move(updater)), options_(std::move(options)) {
  if (!options_.schedule) options_.schedule = ScheduleOnThread;
}

UpdateStatus Controller::Status() const {
  if (!app_ || !updater_) return StatusOf(nullptr);
  UpdateStatus s;
  {
    std::shared_lock lock(statusMu_);
    if (available_) {
      s.available = true;
      s.availableVersion = available_->version;
      s.name = available_->name;
      s.notes = available_->notes;
      s.publishedAt = available_->publishedAt;
    }
    s.error = lastError_;
  }
  s.configured = true;
  s.currentVersion = updater_->CurrentVersion();
  s.channel = channel_;
  s.state = updater_->State();
  return s;
}

Result<UpdateStatus> Controller::Check(const Context& ctx) {
  std::lock_guard op(operationMu_);
  auto [checkCtx, cancel] = WithTimeout(ctx, options_.checkTimeout);
  auto found = updater_->Check(checkCtx);
  cancel();
  {
    std::unique_lock lock(statusMu_);
    available_ = found ? *found : std::nullopt;
    lastError_ = found ? "" : found.error().Message();
  }
  if (!found) return Fail(std::move(found).error());
  return Status();
}

Result<UpdateStatus> Controller::Install(const Context& ctx) {
  std::lock_guard op(operationMu_);
  auto st = updater_->DownloadAndInstall(ctx);
  {
    std::unique_lock lock(statusMu_);
    lastError_ = st ? "" : st.error().Message();
  }
  if (!st) return Fail(std::move(st).error());
  return Status();
}

nuvra::Status Controller::Restart(const Context& ctx) {
  std::lock_guard op(operationMu_);
  NUVRA_CHECK(updater_->Restart(ctx));
  // The new program starts once this process has gone; the exit is only
  // asked of the main loop, which stops what we run on its own thread.
  Application* app = app_;
  options_.schedule(options_.exitDelay, [app] { app->Exit(0); });
  return Ok();
}

UpdateStatus StatusOf(const Controller* controller) {
  if (controller) return controller->Status();
  UpdateStatus s;
  s.currentVersion = NormalizeVersion(kBuildVersion);
  s.channel = "stable";
  s.state = "unconfigured";
  return s;
}

Settings ReadSettings() {
  Settings s;
  s.manifestURL = platform::config::Env("NUVRA_UPDATE_URL", DefaultManifestURL());
  s.channel = text::ToLower(platform::config::Env("NUVRA_UPDATE_CHANNEL", "stable"));
  s.currentVersion = NormalizeVersion(platform::config::Env("NUVRA_APP_VERSION", kBuildVersion));
  return s;
}

Result<std::unique_ptr<Controller>> New(Application* app, std::string_view publicKeyPem, ControllerOptions options) {
  if (!app) return Fail(Error("Nuvra updater requires an application instance"));
  Settings settings = ReadSettings();
  NUVRA_TRY(Endpoint endpoint, Endpoint::New(settings.manifestURL, settings.channel));
  LinuxUpdaterOptions o;
  o.currentVersion = settings.currentVersion;
  o.endpoint = std::move(endpoint);
  o.publicKeyPem = std::string(publicKeyPem);
  o.installDir = app->InstallDir();
  o.executableName = app->ExecutableName();
  o.emit = [app](std::string_view name, std::string data) { app->Emit(name, std::move(data)); };
  NUVRA_TRY(auto updater, NewLinuxSelfUpdater(std::move(o)));
  return std::make_unique<Controller>(app, settings.channel, std::move(updater), std::move(options));
}

}  // namespace nuvra::updater
