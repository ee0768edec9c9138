// Files and folders behind one interface, so tests can make any step fail.
// Errors read like "open /a/b: permission denied".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::fs {

class File {
 public:
  virtual ~File() = default;
  virtual const std::string& Name() const = 0;
  virtual Status Write(std::string_view data) = 0;
  virtual Status Sync() = 0;
  virtual Status Close() = 0;
  virtual Status Chmod(mode_t mode) = 0;
};

// One name in a folder, as lstat sees it (a link is not regular).
struct DirEntry {
  std::string name;
  bool regular = false;
  std::chrono::system_clock::time_point modified;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // The whole file, failing with "read <path>: file too large" past `limit`
  // bytes (devices and pipes have no size to check up front).
  virtual Result<std::string> ReadFileAtMost(const std::string& path, size_t limit);
  // Creates "<dir>/<prefix><random><suffix>" exclusively with `mode` (less
  // the umask).
  virtual Result<std::unique_ptr<File>> CreateTemp(const std::string& dir, std::string_view prefix,
                                                   std::string_view suffix, mode_t mode) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Creates the folder and missing parents with `mode` (less the umask).
  virtual Status MkdirAll(const std::string& path, mode_t mode) = 0;
  // Opens a folder, flushes it to stable storage, closes it.
  virtual Status SyncDir(const std::string& path) = 0;
  // Creates or truncates a file with `mode` (less the umask) and writes it.
  // In place: for files of our own, never for a user's documents.
  virtual Status WriteFile(const std::string& path, std::string_view data, mode_t mode) = 0;
  // The folder's names without "." and "..", in no particular order.
  virtual Result<std::vector<DirEntry>> ReadDir(const std::string& path) = 0;
};

// How a replaced file gets its permission bits: exactly the mode, or the
// mode less the umask, as a file created in place would.
enum class ModeRule { kExact, kLessUmask };

// Replaces `path` so that it holds either its old bytes or all the new ones:
// a hidden temporary "<dir>/.<name>.tmp<digits>" is filled by `fill`,
// synced, closed, given its mode and renamed over the target, then the
// folder is synced. The temporary is removed on any failure before the
// rename, and errors of `fill` are returned as they are. Temporaries of the
// same naming left by a writer that died, untouched for kStaleTemporaryAge,
// are removed first.
Status WriteAtomic(FileSystem& files, const std::string& path, mode_t mode, ModeRule rule,
                   const std::function<Status(File&)>& fill, std::string_view replaceContext = "replace file");
Status WriteFileAtomic(FileSystem& files, const std::string& path, std::string_view data, mode_t mode,
                       ModeRule rule = ModeRule::kExact);

// How long a temporary of ours stays untouched before it counts as left by a
// writer that died: far beyond the gap between two writes of a live one.
constexpr std::chrono::hours kStaleTemporaryAge{1};

// Files read whole from a user's choice: far above any real document.
constexpr size_t kMaxWholeFileBytes = size_t{512} << 20;

// The machine's file system.
FileSystem& Local();

// The C library's English text for errno `err` ("No such file or directory")
// whatever the process locale; "errno N" for a number it does not know.
std::string ErrnoText(int err);
// "op path: reason" from errno.
Error PathError(std::string_view op, std::string_view path, int err);

// Lexical helpers.
std::string Dir(std::string_view path);
std::string Base(std::string_view path);
std::string Join(std::string_view a, std::string_view b);
std::string Clean(std::string_view path);
std::string Ext(std::string_view path);
// The last element without its extension: "a/b.tar.gz" gives "b.tar".
std::string Stem(std::string_view path);
bool IsAbs(std::string_view path);

}  // namespace nuvra::fs
