// Files and folders behind one interface, so tests can make any step fail.
// Errors read like "open /a/b: permission denied".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // The whole file, failing with "read <path>: file too large" past `limit`
  // bytes (devices and pipes have no size to check up front).
  virtual Result<std::string> ReadFileAtMost(const std::string& path, size_t limit);
  // Creates "<dir>/<prefix><random><suffix>" exclusively with mode 0600.
  virtual Result<std::unique_ptr<File>> CreateTemp(const std::string& dir, std::string_view prefix,
                                                   std::string_view suffix) = 0;
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Creates the folder and missing parents with `mode` (less the umask).
  virtual Status MkdirAll(const std::string& path, mode_t mode) = 0;
  // Opens a folder, flushes it to stable storage, closes it.
  virtual Status SyncDir(const std::string& path) = 0;
  // Creates or truncates a file with `mode` (less the umask) and writes it.
  virtual Status WriteFile(const std::string& path, std::string_view data, mode_t mode) = 0;
};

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
bool IsAbs(std::string_view path);

}  // namespace nuvra::fs
