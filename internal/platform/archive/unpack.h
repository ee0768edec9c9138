// Confined unpacking of ZIP and tar archives, read from the file on disk,
// into a fresh folder. Nothing is written outside it: entry paths that are
// absolute or climb out are refused; no file or folder is ever written
// through a link; symbolic links are kept only when, once the whole tree
// exists, they resolve inside the folder; hard links only to a regular file
// already unpacked (EntryRules lets a caller pass them over, or keep ZIP
// links as plain files). Set-id and sticky bits are dropped, devices and
// pipes refused or passed over, entry count and inflated bytes capped as they
// are read, and the context is watched between blocks. A refused archive
// fails as a whole and the caller removes the folder. Stateless; safe on
// different folders at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::platform::archive {

enum class Format {
  kZip,
  kTarGz,
  kTarOrZip,  // tar with any compression, or ZIP, told apart by content
};

// Refusal texts, so each caller keeps its own wording and language. In all of
// them "{0}" is the entry's path as stored (quoted Go-style when `quote`);
// absoluteLink also gets the link's target as "{1}"; readFailure the archive
// library's text as "{0}".
struct Messages {
  std::string unsafePath = "unsafe path in archive: {0}";            // absolute, climbs out, blank
  std::string outsidePath = "path outside the destination: {0}";     // through a link, or a link leaving
  std::string absoluteLink = "absolute link not allowed: {1}";
  std::string unsupportedEntry = "unsupported archive entry: {0}";   // devices, pipes, sockets
  std::string tooLarge = "archive too large";
  std::string readFailure = "read archive: {0}";
  bool quote = false;
};

struct Limits {
  uint64_t maxEntryBytes = uint64_t{2} << 30;
  uint64_t maxTotalBytes = uint64_t{4} << 30;
  uint64_t maxEntries = 200000;
};

// How entries other than files, folders and tar symbolic links are taken.
// None of the choices can write outside the destination.
struct EntryRules {
  // A ZIP entry of any other type (a link, a device) becomes a regular file
  // holding what is stored for it: for a link, its target text.
  bool zipSpecialAsFiles = false;
  // Tar hard links are passed over instead of linked to the earlier file.
  bool skipHardLinks = false;
  // Devices, pipes and sockets are passed over instead of refused.
  bool skipSpecial = false;
};

// The path to write for an entry: the destination joined with the entry path
// cleaned lexically. Refuses (unsafePath) entries that clean to ".", "..",
// a path beginning "../" or an absolute path, and (outsidePath) any result
// not below the destination.
Result<std::string> SafeTarget(std::string_view dest, std::string_view entryPath, const Messages& messages = {});

// Unpacks every entry in archive order into `dest`, an existing folder.
// Entry names are cleaned lexically ("a/../b" is "b"). Stops at the first
// refusal or failure; what was unpacked so far stays for the caller to remove.
Status Unpack(const Context& ctx, const std::string& archivePath, const std::string& dest, Format format,
              const Messages& messages = {}, const Limits& limits = {}, const EntryRules& rules = {});

}  // namespace nuvra::platform::archive
