// Our self-updater for Linux: the release manifest over HTTP, the archive
// downloaded into a hidden staging folder beside the installed folder,
// digest and Ed25519 signature checked, the archive unpacked there under
// confinement, and the new folder swapped in by one atomic rename. A failed
// update leaves the installed folder untouched and the staging folder gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internal/platform/archive/unpack.h"
#include "internal/updater/manifest.h"
#include "internal/updater/self_updater.h"

namespace nuvra::updater {

inline constexpr size_t kMaxManifestBytes = size_t{8} << 20;

struct LinuxUpdaterOptions {
  std::string currentVersion;
  Endpoint endpoint;
  std::string publicKeyPem;
  std::string platform = "linux";
  std::string arch = "amd64";
  std::string installDir;  // empty: installing fails (see Application::InstallDir)
  std::string executableName = "nuvra";
  // Events to the page; absent: none.
  std::function<void(std::string_view name, std::string dataJson)> emit;
  // A download that receives nothing for this long fails.
  std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
  uint64_t maxArtifactBytes = uint64_t{2} << 30;
  platform::archive::Limits unpack{.maxEntryBytes = uint64_t{4} << 30, .maxTotalBytes = uint64_t{4} << 30};
  // Starts `executable` once process `waitFor` has ended; absent: a detached
  // shell that waits for the process and then runs the program.
  std::function<Status(const std::string& executable, pid_t waitFor)> relaunch;
};

// Starts `executable` in a session of its own once process `waitFor` has
// ended (the default relaunch).
Status RelaunchAfterExit(const std::string& executable, pid_t waitFor);

// Fails when the public key is not an Ed25519 PEM public key.
Result<std::unique_ptr<SelfUpdater>> NewLinuxSelfUpdater(LinuxUpdaterOptions options);

}  // namespace nuvra::updater
