// Confined unpacking of ZIP and gzip-compressed tar archives into a folder.
// Nothing is ever written outside the destination: entry paths that are
// absolute or climb out are refused, symbolic links (tar only) are created
// only when their target, resolved through the links already unpacked, stays
// inside, and every folder on the way is checked on disk before a file is
// written through it. Files keep the archive's permission bits (low nine);
// hard links, devices and other special entries are skipped. Stateless and
// safe to call from many tasks on different destinations.
#pragma once

#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::platform::archive {

enum class Format { kZip, kTarGz };

// Refusal texts; "{}" stands for the entry path (or the link target for
// absoluteLink), so each caller words them in its own language.
struct Messages {
  std::string unsafePath = "unsafe path in archive: {}";
  std::string outsidePath = "path outside the destination: {}";
  std::string absoluteLink = "absolute link not allowed: {}";
};

// The path to write for an entry: the destination joined with the entry path
// cleaned lexically. Refuses (unsafePath) entries that clean to ".", "..",
// a path beginning "../" or an absolute path, and (outsidePath) any result
// not below the destination.
Result<std::string> SafeTarget(std::string_view dest, std::string_view entryPath, const Messages& messages = {});

// Unpacks every entry in archive order into `dest`, which must exist. In a
// ZIP archive a symbolic-link entry becomes a regular file holding its target
// text. Stops at the first refusal or failure; what was unpacked so far stays.
Status Unpack(const std::string& archivePath, const std::string& dest, Format format,
              const Messages& messages = {});

}  // namespace nuvra::platform::archive
