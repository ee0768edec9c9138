// Reads and writes native document files. A save never leaves a half-written
// file: the bytes go to a hidden temporary file beside the target that is
// renamed over it. Stateless; no locks (the later rename wins).
#pragma once

#include <sys/types.h>

#include <string>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::nuvradoc {

struct Store {
  bool indent = false;                     // two-space indentation when set
  fs::FileSystem* files = &fs::Local();    // replaced in tests
  size_t maxBytes = fs::kMaxWholeFileBytes;  // a larger file (or a device) is refused

  // Reads, migrates and validates; the file is not rewritten.
  Result<workdoc::NativeDocument> Open(const std::string& path) const;
  // Migrates, validates and writes atomically (fs::WriteAtomic: a replaced
  // file keeps its mode, a new one is 0666 less the umask).
  Status Save(const std::string& path, const workdoc::NativeDocument& doc) const;
  // The same, migrating `doc` itself rather than a copy of it: afterwards it
  // holds what was written (migrating twice changes nothing).
  Status SaveInPlace(const std::string& path, workdoc::NativeDocument& doc) const;
  // Writes atomically a document already migrated and validated (as Open
  // and the document decoders leave it), without doing either again.
  Status SaveMigrated(const std::string& path, const workdoc::NativeDocument& doc) const;
};


}  // namespace nuvra::nuvradoc
