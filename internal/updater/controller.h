// The update controller behind the system service: the update status, and
// check, install and restart on the self-updater. One operation runs at a
// time (a second waits for the first); Status may run during one and then
// shows the self-updater's current state. Thread-safe.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/updater/manifest.h"
#include "internal/updater/self_updater.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::updater {

// The build's version; NUVRA_APP_VERSION overrides it.
inline constexpr std::string_view kBuildVersion = "1.2.4";
// The release manifest's address unless NUVRA_UPDATE_URL is set (a build setting).
std::string_view DefaultManifestURL();
// The update-signing public key carried in the program (PEM).
std::string_view UpdatePublicKey();

struct UpdateStatus {
  bool configured = false;
  std::string currentVersion;
  std::string channel;
  std::string state;
  bool available = false;
  std::string availableVersion;
  std::string name;
  std::string notes;
  std::string publishedAt;
  std::string error;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("configured", s.configured);
    v("currentVersion", s.currentVersion);
    v("channel", s.channel);
    v("state", s.state);
    v("available", s.available);
    v("availableVersion", s.availableVersion, json::kOmitEmpty);
    v("name", s.name, json::kOmitEmpty);
    v("notes", s.notes, json::kOmitEmpty);
    v("publishedAt", s.publishedAt, json::kOmitEmpty);
    v("error", s.error, json::kOmitEmpty);
  }
};

struct ControllerOptions {
  std::chrono::milliseconds checkTimeout{std::chrono::seconds(45)};
  std::chrono::milliseconds exitDelay{std::chrono::seconds(5)};
  // Runs `fn` after `delay` on a task of its own; absent: a timer thread,
  // which only asks the application to exit.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> schedule;
};

class Controller {
 public:
  Controller(Application* app, std::string channel, std::unique_ptr<SelfUpdater> updater,
             ControllerOptions options = {});

  UpdateStatus Status() const;
  // The status after the check, or the check's failure (then kept in the
  // status's `error`, with nothing available).
  Result<UpdateStatus> Check(const Context& ctx);
  // Installs the release the last check found; a failure is kept in `error`
  // and the release stays available.
  Result<UpdateStatus> Install(const Context& ctx);
  // Hands over to the installed release, runs the services' shutdown hooks
  // and ends the process with status 0 after the exit delay.
  nuvra::Status Restart(const Context& ctx);

  const std::string& Channel() const { return channel_; }

 private:
  Application* app_;
  std::string channel_;
  std::unique_ptr<SelfUpdater> updater_;
  ControllerOptions options_;
  std::mutex operationMu_;
  mutable std::shared_mutex statusMu_;
  std::optional<Release> available_;
  std::string lastError_;
};

// The status of `controller`, or the unconfigured status when there is none.
UpdateStatus StatusOf(const Controller* controller);

// Builds the controller on our Linux self-updater from the settings
// NUVRA_UPDATE_URL, NUVRA_UPDATE_CHANNEL and NUVRA_APP_VERSION.
Result<std::unique_ptr<Controller>> New(Application* app, std::string_view publicKeyPem,
                                        ControllerOptions options = {});

// The settings New reads, for tests and the start-up log.
struct Settings {
  std::string manifestURL;
  std::string channel;
  std::string currentVersion;
};
Settings ReadSettings();

}  // namespace nuvra::updater
