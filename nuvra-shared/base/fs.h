// Files and folders behind one interface, so tests can make any step fail.
// Errors read like "open /a/b: permission denied".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <cstdint>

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
  // Removes the file's name from the folder it was made in, wherever that
  // folder has been moved to since; false where the file cannot tell.
  virtual bool RemoveFromFolder() { return false; }
};

// A descriptor, closed with its holder.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& o) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  int Get() const { return fd_; }
  // Gives the descriptor up to a new owner.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// What a save replaces at a path: the file a symbolic link names (followed
// to the end), whether it exists, and its permission bits.
struct ReplaceTarget {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
  bool writable = true;  // the user may write it (always true for root)
};

// One name in a folder, as lstat sees it (a link is not regular).
struct DirEntry {
  std::string name;
  bool regular = false;
  std::chrono::system_clock::time_point modified;
};

// What a path names, links followed.
struct FileStat {
  bool regular = false;
  uint64_t size = 0;  // bytes
  std::chrono::system_clock::time_point modified;
};

// Tag of a rename refused because something already has the new name.
inline constexpr std::string_view kExistsTag = "fs.exists";

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Result<std::string> ReadFile(const std::string& path) = 0;
  // The whole file, failing with "read <path>: file too large" past `limit`
  // bytes.
  virtual Result<std::string> ReadFileAtMost(const std::string& path, size_t limit);
  // Opens a file to read: regular files only, checked on the opened
  // descriptor, so a pipe, a device or a folder is refused at once ("open
  // <path>: not a regular file") and never waited on; larger than `limit`
  // bytes, "read <path>: file too large". The file's size is charged to the
  // memory share of the call running on this thread (call_memory.h), which
  // may wait its turn or be refused as busy.
  virtual Result<OwnedFd> OpenRegular(const std::string& path, size_t limit = SIZE_MAX);
  // Where a save of `path` goes and what it replaces there.
  virtual Result<ReplaceTarget> Replacing(const std::string& path);
  // What is at `path`; none when nothing is ("stat <path>: ..." for any
  // other failure).
  virtual Result<std::optional<FileStat>> Stat(const std::string& path);
  // Renames only when nothing has the name `to`, in one step, so a file that
  // appears meanwhile is never replaced; refused tagged kExistsTag.
  virtual Status RenameNoReplace(const std::string& from, const std::string& to);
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

  // For files too large to hold (a model of several GB) and files another
  // process writes: nothing of them is held whole in memory or charged to a
  // call's memory share.

  // Opens a regular file to read in pieces: refuses what OpenRegular
  // refuses, with the same words, but has no size limit.
  virtual Result<OwnedFd> OpenStream(const std::string& path);
  // Hands a file opened so to `each` in pieces of at most 1 MiB, in order,
  // stopping at the first error `each` returns.
  virtual Status ReadStream(const std::string& path, const std::function<Status(std::string_view)>& each);
  // Opens a file to write at its end, made with `mode` (less the umask) when
  // missing; `truncate` empties it first. Regular files only, checked on the
  // opened descriptor: a pipe, a device or a folder is refused at once
  // ("open <path>: not a regular file") and never waited on or emptied.
  virtual Result<OwnedFd> OpenAppend(const std::string& path, mode_t mode, bool truncate = false);

  // Creates "<dir>/<prefix><random>" as a folder only the user may enter.
  virtual Result<std::string> MakeTempDir(const std::string& dir, std::string_view prefix);
  // Opens a folder itself, never a link to one (O_NOFOLLOW), to lock it or
  // to ask who owns it.
  virtual Result<OwnedFd> OpenDir(const std::string& path);
  // Removes `path` and, when it is a folder, all it holds; links are removed,
  // never followed. Nothing there is no failure.
  virtual Status RemoveAll(const std::string& path);
  virtual Status Chmod(const std::string& path, mode_t mode);
};

// A file written in pieces without holding it: the bytes wait in a partial
// file beside the target and take the target's place only on Commit, so the
// target holds either what it held or all the new bytes. Commit replaces as
// WriteAtomic does (through links, keeping the replaced file's mode, refusing
// a read-only one). A writer that is not committed is closed by its
// destructor; what then happens to the partial file depends on how it was
// opened.
class StreamWriter {
 public:
  // The partial file is a hidden temporary of WriteAtomic's naming, removed
  // unless committed.
  static Result<StreamWriter> Create(FileSystem& files, const std::string& target, mode_t newFileMode);
  // The partial file is `partial`, made when missing, kept when not
  // committed so that a later writer goes on where this one stopped
  // (`resume`) or starts it over (not `resume`); Discard removes it.
  static Result<StreamWriter> Resume(FileSystem& files, const std::string& target, const std::string& partial,
                                     mode_t newFileMode, bool resume);
  StreamWriter(StreamWriter&&) noexcept;
  StreamWriter& operator=(StreamWriter&&) = delete;
  ~StreamWriter();

  // The bytes the partial file holds: those it had before and those given
  // to Write.
  uint64_t Size() const { return size_; }
  // The open partial file (for a caller that fills it itself).
  File& Partial() { return *file_; }
  Status Write(std::string_view data);
  // Syncs and closes the partial file and renames it over the target, then
  // syncs the folder. When a step up to the rename fails, the partial file
  // is removed unless kept (Resume). `replaceContext` words a failed rename.
  Status Commit(std::string_view replaceContext = "replace file");
  // Closes and removes the partial file.
  void Discard();

 private:
  StreamWriter(FileSystem& files, ReplaceTarget target, std::unique_ptr<File> file, uint64_t size, bool keep);
  // Ends a writer not committed: closed, and removed unless kept.
  void Leave();
  Status Abandon(Error e);
  FileSystem* files_;
  ReplaceTarget target_;
  std::unique_ptr<File> file_;
  uint64_t size_ = 0;
  bool keep_ = false;  // the partial file outlives a writer not committed
  bool open_ = true;
  bool done_ = false;  // committed or discarded
};

// A folder of its own for files of the moment, readable by the user alone
// and held open while it lives; it goes with all it holds when its holder
// does.
class TempFolder {
 public:
  // Makes "<dir>/<prefix><random>".
  static Result<TempFolder> Make(FileSystem& files, const std::string& dir, std::string_view prefix);
  TempFolder(TempFolder&&) noexcept;
  TempFolder& operator=(TempFolder&&) = delete;
  ~TempFolder();
  const std::string& Path() const { return path_; }
  // The folder opened (to lock it).
  int Fd() const { return fd_.Get(); }
  // Removes it now, saying what failed; nothing is left to remove after.
  Status Remove();

 private:
  TempFolder(FileSystem& files, std::string path, OwnedFd fd)
      : files_(&files), path_(std::move(path)), fd_(std::move(fd)) {}
  FileSystem* files_;
  std::string path_;
  OwnedFd fd_;
};

// Replaces `path` so that it holds either its old bytes or all the new ones:
// a hidden temporary "<dir>/.<name>.tmp<digits>" is filled by `fill`,
// synced, closed, given its mode and renamed over the target, then the
// folder is synced. A symbolic link is saved through: the file it names is
// replaced and the link stays. A replaced file keeps its permission bits; a
// new one gets `newFileMode` less the umask. A file the user may not write
// is refused (tagged kReadOnlyTag) and left as it is. The temporary is
// removed on any failure, and errors of `fill` are returned as they are.
// Temporaries of the same naming left by a writer that died, untouched for
// kStaleTemporaryAge, are removed first.
// A file with other hard links is replaced like any other: the saved name
// gets the new bytes and the other names keep the old ones, since writing
// over the shared file in place could leave it torn.
Status WriteAtomic(FileSystem& files, const std::string& path, mode_t newFileMode,
                   const std::function<Status(File&)>& fill, std::string_view replaceContext = "replace file");
Status WriteFileAtomic(FileSystem& files, const std::string& path, std::string_view data,
                       mode_t newFileMode = 0666);

// Tag of a save refused because the file it would replace is read-only.
inline constexpr std::string_view kReadOnlyTag = "fs.read-only";
// What the user reads when a save is refused so.
inline constexpr std::string_view kReadOnlyMessage =
    "No tienes permiso para modificar este archivo: es de solo lectura. Guárdalo con otro nombre o en otra carpeta.";

// Refuses a path the system would cut short: it holds a NUL character.
Status CheckPath(std::string_view path);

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
