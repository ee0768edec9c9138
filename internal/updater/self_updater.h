// The self-updater the controller drives, and what it needs of the running
// application. A self-updater reads the release manifest, downloads the
// update archive, verifies its digest and signature, installs it and
// restarts into it; it reports each stage to the page as an event.
// State() and CurrentVersion() are safe from any thread; the operations are
// called one at a time (the controller holds its operation lock).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/updater/manifest.h"
#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::updater {

// States of a self-updater.
inline constexpr char kStateIdle[] = "idle";
inline constexpr char kStateChecking[] = "checking";
inline constexpr char kStateAvailable[] = "available";
inline constexpr char kStateUpToDate[] = "up-to-date";
inline constexpr char kStateDownloading[] = "downloading";
inline constexpr char kStateVerifying[] = "verifying";
inline constexpr char kStateInstalling[] = "installing";
inline constexpr char kStateReady[] = "ready";
inline constexpr char kStateError[] = "error";

// Events to the page; each carries one data value.
inline constexpr char kEventCheckStarted[] = "updater:check-started";        // null
inline constexpr char kEventUpdateAvailable[] = "updater:update-available";  // Release
inline constexpr char kEventNoUpdate[] = "updater:no-update";                // null
inline constexpr char kEventDownloadProgress[] = "updater:download-progress";  // {written, total}
inline constexpr char kEventVerifying[] = "updater:verifying";               // null
inline constexpr char kEventInstalling[] = "updater:installing";             // null
inline constexpr char kEventUpdateReady[] = "updater:update-ready";          // Release
inline constexpr char kEventError[] = "updater:error";                       // {stage, message, provider}

// What the updater needs of the running application; any thread.
class Application {
 public:
  virtual ~Application() = default;
  // Sends a named event with one data value (JSON text) to the page.
  virtual void Emit(std::string_view name, std::string dataJson) = 0;
  // The folder this copy was unpacked into from a release archive; an update
  // replaces it whole. Empty when this copy was not installed that way (a
  // development build), which then cannot install updates.
  virtual std::string InstallDir() const = 0;
  // The program's file name inside InstallDir ("nuvra").
  virtual std::string ExecutableName() const = 0;
  // Ends the process with `code` through the main loop: the loop stops, the
  // shutdown hooks run once on the main thread (the local model server
  // stops), and the program returns `code`.
  virtual void Exit(int code) = 0;
};

class SelfUpdater {
 public:
  virtual ~SelfUpdater() = default;
  virtual std::string CurrentVersion() const = 0;
  virtual std::string State() const = 0;
  // The newer release for this machine and channel, or none.
  virtual Result<std::optional<Release>> Check(const Context& ctx) = 0;
  // Downloads, verifies and installs the release the last check found.
  virtual Status DownloadAndInstall(const Context& ctx) = 0;
  // Hands over to the installed release, which starts once this process ends.
  virtual Status Restart(const Context& ctx) = 0;
};

}  // namespace nuvra::updater
