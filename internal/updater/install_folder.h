// Where this copy of the program is installed, so an update can replace it.
// An installed copy lives in a folder of its own that holds the marker file
// kInstallMarker next to the program; a build tree has none.
#pragma once

#include <string>

namespace nuvra::updater {

inline constexpr char kInstallMarker[] = "nuvra-install-folder";

// The folder of `executable` (links resolved) when it holds the marker;
// empty otherwise.
std::string InstallFolderOf(const std::string& executable);
// The same for the running program (/proc/self/exe).
std::string RunningInstallFolder();

}  // namespace nuvra::updater
