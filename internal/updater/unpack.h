// Confined unpacking of an update archive (tar, optionally compressed, or
// ZIP) into a fresh folder: every entry must stay inside it. Absolute
// paths, ".." components, links that point outside, devices and pipes are
// refused, set-id bits are dropped and the inflated size is capped. A
// refused archive fails as a whole; the caller removes the folder.
#pragma once

#include <cstdint>
#include <string>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::updater {

struct UnpackLimits {
  uint64_t maxBytes = uint64_t{4} << 30;  // inflated file data in all
  uint64_t maxEntries = 200000;
};

// Unpacks `archivePath` into `destination`, an existing empty folder.
// Errors: "unsafe archive entry %q", "update archive too large", or the
// archive library's reading error.
Status UnpackConfined(const Context& ctx, const std::string& archivePath, const std::string& destination,
                      const UnpackLimits& limits = {});

}  // namespace nuvra::updater
