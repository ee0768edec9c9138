// Release versions: the running version's normal form and semantic-version
// order between two versions. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::updater {

// Trimmed, with one leading "v" or "V" removed.
std::string NormalizeVersion(std::string_view version);

// Semantic-version order of a and b (<0, 0, >0): "1.2" reads as "1.2.0",
// pre-releases sort before their release, build metadata is ignored.
// Fails with "invalid version %q" for text that is not a version.
Result<int> CompareVersions(std::string_view a, std::string_view b);

}  // namespace nuvra::updater
