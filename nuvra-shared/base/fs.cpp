/*
 * Works on files and folders through POSIX calls and turns errno into worded errors with a code.
 * File reads and appends go through openRegular, which refuses what is not a regular file. An
 * atomic save asks Replacing where the bytes really go, fills a partial file held by a
 * StreamWriter, and lets Commit sync, set the mode, close, rename and sync the folder in that
 * order. The writer's open_ and done_ flags tell its destructor what is left to clean up. Local
 * gives out one shared LocalFileSystem, and the path helpers at the end work on text alone,
 * without asking the disk.
 */
#include "nuvra-shared/base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "nuvra-shared/base/call_memory.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::fs {

std::string ErrnoText(int err) {
  // strerror would follow LC_MESSAGES, which the desktop sets.
  const char* text = strerrordesc_np(err);
  return text ? std::string(text) : fmt::format("errno {}", err);
}

Error PathError(std::string_view op, std::string_view path, int err) {
  std::string reason = ErrnoText(err);
  // Only the first letter is lowered, so ENOENT on "/a" reads "open /a: no such file or
  // directory". The cast matters because tolower is undefined for a negative char.
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return Error(fmt::format("{} {}: {}", op, path, reason), CodeOfErrno(err));
}

// The fallback for file systems without a bounded read of their own: it holds the whole file
// before it compares sizes. LocalFileSystem overrides it to refuse earlier.
Result<std::string> FileSystem::ReadFileAtMost(const std::string& path, size_t limit) {
  auto data = ReadFile(path);
  if (data && data->size() > limit) return Fail(PathError("read", path, EFBIG));
  return data;
}

OwnedFd& OwnedFd::operator=(OwnedFd&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far is closed before the new one is taken, and the other holder is
    // left with -1, so each descriptor has one owner. The self check keeps an assignment to itself
    // from closing it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd_ >= 0) ::close(fd_);
}

// System calls take C strings, which end at the first NUL: "a\0b" would silently act on "a".
// Methods that take a path from the caller run this before the system call.
Status CheckPath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos)
    return Failf("open {}: path holds a NUL character", text::Quote(path));
  return Ok();
}

namespace {

Error NotRegular(const std::string& path) { return Error(fmt::format("open {}: not a regular file", path)); }

// Opens with `flags` made non-blocking, so that opening a pipe does not wait
// for its other end, and no terminal becomes the process's own; anything
// but a regular file is refused on the descriptor. Blocking again after.
Result<OwnedFd> openRegular(const std::string& path, int flags, mode_t mode, uint64_t& size) {
  NUVRA_CHECK(CheckPath(path));
  OwnedFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
  if (fd.Get() < 0) {
    // Saved at once, because later calls may overwrite errno.
    int err = errno;
    // A folder, or a pipe nobody reads, opened to write.
    if ((flags & O_ACCMODE) != O_RDONLY && (err == EISDIR || err == ENXIO)) return Fail(NotRegular(path));
    return Fail(PathError("open", path, err));
  }
  struct stat st{};
  // Asks the descriptor rather than the path, so the answer is about the file that was opened even
  // if the name has since been given to another. A folder opens without error for reading and is
  // refused by the type check below.
  if (::fstat(fd.Get(), &st) != 0) return Fail(PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegular(path));
  int fl = ::fcntl(fd.Get(), F_GETFL);
  // Clears just the non-blocking bit and keeps the other status flags, O_APPEND among them, which
  // OpenAppend relies on. A failure here is ignored.
  if (fl >= 0) (void)::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK);
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

}  // namespace

Result<OwnedFd> FileSystem::OpenRegular(const std::string& path, size_t limit) {
  uint64_t size = 0;
  NUVRA_TRY(OwnedFd fd, openRegular(path, O_RDONLY, 0, size));
  // The limit is checked before the charge, so a file that is too large costs the call nothing. On
  // either refusal the OwnedFd closes the file.
  if (size > limit) return Fail(PathError("read", path, EFBIG));
  if (auto charged = callmem::Charge(size); !charged)
    return Fail(Error::Wrap(fmt::format("open {}", path), std::move(charged).error()));
  return fd;
}

Result<OwnedFd> FileSystem::OpenStream(const std::string& path) {
  uint64_t size = 0;
  return openRegular(path, O_RDONLY, 0, size);
}

// The view given to `each` points into one buffer that the next read overwrites, so a callee that
// needs the bytes later must copy them. Pieces may be shorter than the buffer, an empty file gives
// no call at all, and a read interrupted by a signal is tried again.
Status FileSystem::ReadStream(const std::string& path, const std::function<Status(std::string_view)>& each) {
  NUVRA_TRY(OwnedFd fd, OpenStream(path));
  std::vector<char> buf(size_t{1} << 20);
  for (;;) {
    ssize_t n = ::read(fd.Get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, errno));
    }
    if (n == 0) return Ok();
    NUVRA_CHECK(each(std::string_view(buf.data(), static_cast<size_t>(n))));
  }
}

Result<OwnedFd> FileSystem::OpenAppend(const std::string& path, mode_t mode, bool truncate) {
  uint64_t size = 0;
  // Emptied only once it is known to be a regular file.
  NUVRA_TRY(OwnedFd fd, openRegular(path, O_WRONLY | O_CREAT | O_APPEND, mode, size));
  // A file that is already empty is not truncated again. When `truncate` is not set the old bytes
  // stay and O_APPEND puts each write after them.
  if (truncate && size > 0 && ::ftruncate(fd.Get(), 0) != 0) return Fail(PathError("truncate", path, errno));
  return fd;
}

Result<std::string> FileSystem::MakeTempDir(const std::string& dir, std::string_view prefix) {
  NUVRA_CHECK(CheckPath(dir));
  NUVRA_CHECK(CheckPath(prefix));
  // mkdtemp replaces the six X in place, so the string must be writable and afterwards holds the
  // real name. The folder is made with mode 0700.
  std::string tmpl = Join(dir.empty() ? "." : dir, std::string(prefix) + "XXXXXX");
  if (!::mkdtemp(tmpl.data())) return Fail(PathError("mkdir", tmpl, errno));
  return tmpl;
}

Result<OwnedFd> FileSystem::OpenDir(const std::string& path) {
  NUVRA_CHECK(CheckPath(path));
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) return Fail(PathError("open", path, errno));
  return fd;
}

Status FileSystem::RemoveAll(const std::string& path) {
  NUVRA_CHECK(CheckPath(path));
  std::error_code ec;
  // The overload with an error code reports failures instead of throwing. A missing path leaves
  // the code clear, so removing twice succeeds.
  std::filesystem::remove_all(path, ec);
  if (ec) return Fail(PathError("remove", path, ec.value()));
  return Ok();
}

Status FileSystem::Chmod(const std::string& path, mode_t mode) {
  NUVRA_CHECK(CheckPath(path));
  if (::chmod(path.c_str(), mode) != 0) return Fail(PathError("chmod", path, errno));
  return Ok();
}

Result<std::optional<FileStat>> FileSystem::Stat(const std::string& path) {
  NUVRA_CHECK(CheckPath(path));
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // Only ENOENT means "nothing there". A path that goes through a file, such as "a.md/x", gives
    // ENOTDIR and comes back as an error, although CodeOfErrno calls both not found.
    if (errno == ENOENT) return std::optional<FileStat>();
    return Fail(PathError("stat", path, errno));
  }
  auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return std::optional<FileStat>(FileStat{S_ISREG(st.st_mode), static_cast<uint64_t>(st.st_size), modified});
}

namespace {
Error RenameFailure(const std::string& from, const std::string& to, int err) {
  // With empty op and path the message is " : reason", so dropping three characters leaves the
  // bare reason. This depends on the format in PathError: a change there must be matched here and
  // in LocalFileSystem::Rename.
  std::string reason = PathError("", "", err).Message().substr(3);
  // EEXIST has no code of its own, so the tag is how a caller tells a taken name from other
  // failures.
  std::string tag = err == EEXIST ? std::string(kExistsTag) : std::string();
  return Error(fmt::format("rename {} {}: {}", from, to, reason), CodeOfErrno(err), tag);
}
}  // namespace

Status FileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  NUVRA_CHECK(CheckPath(from));
  NUVRA_CHECK(CheckPath(to));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Ok();
  int err = errno;
  // These three errors mean that the flag or the call is not supported, so the link route is
  // tried. Any other error, such as EEXIST, is the real answer and is returned.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return Fail(RenameFailure(from, to, err));
  // File systems without the flag: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return Fail(RenameFailure(from, to, errno));
  // Between link and unlink the file has both names. If the old name cannot be removed, the new
  // one is taken away again so that a failed rename leaves the file as it was; err is saved first
  // because that second unlink may change errno.
  if (::unlink(from.c_str()) != 0) {
    err = errno;
    ::unlink(to.c_str());
    return Fail(RenameFailure(from, to, err));
  }
  return Ok();
}

// Walks from link to link until it meets something that is not a link, or nothing. For nothing it
// returns the name reached with the defaults, so exists is false and writable is true. A link at
// "/d/a.md" holding "../e/b.md" leads to "/e/b.md".
Result<ReplaceTarget> FileSystem::Replacing(const std::string& path) {
  NUVRA_CHECK(CheckPath(path));
  ReplaceTarget t{path};
  // Links are followed by hand so that one naming a file not made yet
  // still saves to the name it holds.
  for (int hops = 0;; ++hops) {
    struct stat st{};
    if (::lstat(t.path.c_str(), &st) != 0) {
      if (errno == ENOENT) return t;
      return Fail(PathError("stat", t.path, errno));
    }
    if (S_ISLNK(st.st_mode)) {
      // Stops links that point in a circle: forty are followed and the next one fails with ELOOP.
      // The error names the path the caller gave, not the link where the walk stopped.
      if (hops >= 40) return Fail(PathError("stat", path, ELOOP));
      // Some file systems, /proc among them, report a size of zero for a link, so the longest path
      // is allowed for instead. readlink adds no terminator, hence the resize to the count it
      // returns.
      std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
      ssize_t n = ::readlink(t.path.c_str(), link.data(), link.size());
      if (n < 0) return Fail(PathError("readlink", t.path, errno));
      link.resize(static_cast<size_t>(n));
      // A relative link counts from the folder that holds it. The absolute case needs its own
      // branch because Join would put the folder in front of it.
      t.path = IsAbs(link) ? Clean(link) : Join(Dir(t.path), link);
      continue;
    }
    t.exists = true;
    // Set-id bits do not carry over to a file written by someone else.
    t.mode = st.st_mode & 01777;
    // Only a plain denial marks the file read-only. Other failures, such as EROFS on a read-only
    // file system, are left for the later steps of the save to report with their own words.
    // AT_EACCESS asks for the effective user, the one that writes are judged by.
    t.writable = ::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
    return t;
  }
}

namespace {

// An open file that owns its descriptor. `folder_` is set by CreateTemp alone; files opened by
// Resume or WriteFile have none, so RemoveFromFolder answers false for them and the caller has to
// remove by name.
class LocalFile : public File {
 public:
  LocalFile(int fd, std::string name, OwnedFd folder = OwnedFd())
      : fd_(fd), name_(std::move(name)), folder_(std::move(folder)) {}
  ~LocalFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool RemoveFromFolder() override {
    if (folder_.Get() < 0) return false;
    // A name already gone counts as removed, so Discard does not then try the full path, which
    // might by now name something else.
    return ::unlinkat(folder_.Get(), Base(name_).c_str(), 0) == 0 || errno == ENOENT;
  }
  const std::string& Name() const override { return name_; }
  Status Write(std::string_view data) override {
    // write may take fewer bytes than offered, so the loop goes on with the rest. After an error
    // some of the data may already be in the file.
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(PathError("write", name_, errno));
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return Ok();
  }
  Status Sync() override {
    if (::fsync(fd_) != 0) return Fail(PathError("sync", name_, errno));
    return Ok();
  }
  Status Close() override {
    if (fd_ < 0) return Fail(Error(fmt::format("close {}: file already closed", name_)));
    int r = ::close(fd_);
    // The descriptor is given up even when close reports an error: Linux has released the number
    // by then, and closing it again could hit a file opened meanwhile by another thread.
    fd_ = -1;
    if (r != 0) return Fail(PathError("close", name_, errno));
    return Ok();
  }
  Status Chmod(mode_t mode) override {
    // A file system without modes of its own (a memory card's) gives every
    // file the same and may refuse to change them: nothing to do there.
    struct stat st{};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & 07777) == mode) return Ok();
    // After Close the mode is set by name instead, since there is no descriptor left.
    int r = fd_ >= 0 ? ::fchmod(fd_, mode) : ::chmod(name_.c_str(), mode);
    if (r != 0) return Fail(PathError("chmod", name_, errno));
    return Ok();
  }

 private:
  int fd_;
  std::string name_;
  OwnedFd folder_;  // where the file was made, followed if it moves
};

class LocalFileSystem : public FileSystem {
 public:
  Result<std::string> ReadFile(const std::string& path) override {
    return ReadFileAtMost(path, std::numeric_limits<size_t>::max());
  }

  Result<std::string> ReadFileAtMost(const std::string& path, size_t limit) override {
    NUVRA_TRY(OwnedFd fd, OpenRegular(path, limit));
    std::string out;
    struct stat st{};
    // Reserving only saves reallocations. The file may have changed since OpenRegular measured it,
    // so a failed fstat is no error here.
    if (::fstat(fd.Get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    // The size is only a hint: the file may grow while it is read.
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd.Get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(PathError("read", path, errno));
      }
      if (n == 0) break;
      // Checked again while reading, because a file can pass the limit after it was opened. With a
      // limit of 2, a file of 4 bytes is already refused by OpenRegular; this line catches one
      // that had 2 bytes then and has 3 now.
      if (out.size() + static_cast<size_t>(n) > limit) return Fail(PathError("read", path, EFBIG));
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  Result<std::unique_ptr<File>> CreateTemp(const std::string& dir, std::string_view prefix, std::string_view suffix,
                                           mode_t mode) override {
    // One generator for each thread, so no lock is needed.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    NUVRA_CHECK(CheckPath(dir));
    std::string folder = dir.empty() ? "." : dir;
    // The folder is held open and the file made relative to it. The descriptor then moves into the
    // LocalFile, which can remove its file even if the folder is renamed.
    OwnedFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0)
      return Fail(PathError("open", Join(folder, fmt::format("{}*{}", prefix, suffix)), errno));
    for (int attempt = 0; attempt < 10000; ++attempt) {
      std::string base = fmt::format("{}{}{}", prefix, rng() % 10000000000ULL, suffix);
      // O_EXCL makes the call fail with EEXIST when the name is taken, so an existing file or link
      // is not opened by accident. Only that error draws a new number; any other ends the search
      // at once.
      int fd = ::openat(folderFd.Get(), base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) return std::unique_ptr<File>(new LocalFile(fd, Join(folder, base), std::move(folderFd)));
      if (errno != EEXIST) return Fail(PathError("open", Join(folder, base), errno));
    }
    return Fail(Error("create temporary file: too many attempts"));
  }

  Status Rename(const std::string& from, const std::string& to) override {
    NUVRA_CHECK(CheckPath(from));
    NUVRA_CHECK(CheckPath(to));
    if (::rename(from.c_str(), to.c_str()) != 0) {
      int err = errno;
      return Fail(Error(fmt::format("rename {} {}: {}", from, to, PathError("", "", err).Message().substr(3)),
                        CodeOfErrno(err)));
    }
    return Ok();
  }

  Status Remove(const std::string& path) override {
    NUVRA_CHECK(CheckPath(path));
    if (::unlink(path.c_str()) != 0) {
      // unlink refuses a folder with EISDIR on Linux and EPERM elsewhere, so rmdir is tried. If
      // that fails too, the error below carries rmdir's errno, for example that the folder is not
      // empty.
      if (errno == EISDIR || errno == EPERM) {
        if (::rmdir(path.c_str()) == 0) return Ok();
      }
      return Fail(PathError("remove", path, errno));
    }
    return Ok();
  }

  Status MkdirAll(const std::string& path, mode_t mode) override {
    NUVRA_CHECK(CheckPath(path));
    std::string p = Clean(path);
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Ok();
      return Fail(PathError("mkdir", p, ENOTDIR));
    }
    std::string parent = Dir(p);
    // Parents are made first. The recursion ends at a folder that exists, or at "/" or ".", where
    // Dir gives back the same path.
    if (parent != p) NUVRA_CHECK(MkdirAll(parent, mode));
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) return Fail(PathError("mkdir", p, errno));
    return Ok();
  }

  Status SyncDir(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(Error::Wrap("open directory", PathError("open", path, errno)));
    Status st = Ok();
    if (::fsync(fd) != 0) st = Fail(Error::Wrap("sync directory", PathError("sync", path, errno)));
    ::close(fd);
    return st;
  }

  Status WriteFile(const std::string& path, std::string_view data, mode_t mode) override {
    NUVRA_CHECK(CheckPath(path));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return Fail(PathError("open", path, errno));
    // The LocalFile closes the descriptor if Write fails; the file itself then stays behind, cut
    // short.
    LocalFile f(fd, path);
    NUVRA_CHECK(f.Write(data));
    return f.Close();
  }

  Result<std::vector<DirEntry>> ReadDir(const std::string& path) override {
    NUVRA_CHECK(CheckPath(path));
    DIR* d = ::opendir(path.c_str());
    if (!d) return Fail(PathError("open", path, errno));
    std::vector<DirEntry> out;
    while (auto* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry{name};
      struct stat st{};
      // An entry that vanished since it was listed is still returned, with regular false and no
      // time set. removeStaleTemporaries therefore passes over it.
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.regular = S_ISREG(st.st_mode);
        entry.modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
      }
      out.push_back(std::move(entry));
    }
    ::closedir(d);
    return out;
  }
};

// CreateTemp's names for `target`: the prefix and then only digits.
bool isTemporaryOf(std::string_view name, std::string_view prefix) {
  // A name equal to the prefix has no digits and does not match. For ".a.md.tmp", the name
  // ".a.md.tmp42" matches and ".a.md.tmp4x" does not.
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  for (char c : name.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// Best effort: a folder that cannot be listed or a name that cannot be
// removed does not stop the save.
void removeStaleTemporaries(FileSystem& files, const std::string& dir, std::string_view prefix) {
  auto entries = files.ReadDir(dir);
  if (!entries) return;
  // The age test spares the temporary of another writer that is saving the same file right now.
  auto cutoff = SystemClock().Now() - kStaleTemporaryAge;
  for (const auto& e : *entries)
    if (e.regular && e.modified < cutoff && isTemporaryOf(e.name, prefix)) (void)files.Remove(Join(dir, e.name));
}

}  // namespace

// The temporary is made in the folder of the file that links lead to, not of the link, since
// rename works only within one file system. Saving "/d/a.md" gives names such as
// "/d/.a.md.tmp123".
Result<StreamWriter> StreamWriter::Create(FileSystem& files, const std::string& path, mode_t newFileMode) {
  NUVRA_TRY(ReplaceTarget target, files.Replacing(path));
  if (!target.writable) return Fail(Error(std::string(kReadOnlyMessage), ErrorCode::kUserMessage, std::string(kReadOnlyTag)));
  std::string dir = Dir(target.path);
  std::string prefix = "." + Base(target.path) + ".tmp";
  removeStaleTemporaries(files, dir, prefix);
  // A new file is made with its mode from the start (the umask applies);
  // one that replaces a file stays private until it has that file's mode.
  auto tmp = files.CreateTemp(dir, prefix, "", target.exists ? 0600 : newFileMode);
  if (!tmp) return Fail(Error::Wrap("create temporary file", std::move(tmp).error()));
  return StreamWriter(files, std::move(target), std::move(*tmp), 0, false);
}

Result<StreamWriter> StreamWriter::Resume(FileSystem& files, const std::string& path, const std::string& partial,
                                          mode_t newFileMode, bool resume) {
  NUVRA_TRY(ReplaceTarget target, files.Replacing(path));
  if (!target.writable) return Fail(Error(std::string(kReadOnlyMessage), Error::Kind::kPlain, std::string(kReadOnlyTag)));
  // Opened after the read-only check, so a refused save does not create or empty the partial file.
  NUVRA_TRY(OwnedFd fd, files.OpenAppend(partial, newFileMode, !resume));
  struct stat st{};
  // Measured after any truncation, so Size starts at 0 for a fresh start and at the old length
  // when resuming.
  if (::fstat(fd.Get(), &st) != 0) return Fail(PathError("stat", partial, errno));
  auto file = std::make_unique<LocalFile>(fd.Release(), partial);
  return StreamWriter(files, std::move(target), std::move(file), static_cast<uint64_t>(st.st_size), true);
}

StreamWriter::StreamWriter(FileSystem& files, ReplaceTarget target, std::unique_ptr<File> file, uint64_t size,
                           bool keep)
    : files_(&files), target_(std::move(target)), file_(std::move(file)), size_(size), keep_(keep) {}

StreamWriter::StreamWriter(StreamWriter&& o) noexcept
    : files_(o.files_),
      target_(std::move(o.target_)),
      file_(std::move(o.file_)),
      size_(o.size_),
      keep_(o.keep_),
      open_(o.open_),
      done_(std::exchange(o.done_, true)) {}

StreamWriter::~StreamWriter() {
  if (!done_) Leave();
}

Status StreamWriter::Write(std::string_view data) {
  NUVRA_CHECK(file_->Write(data));
  // Counted only after the whole piece is written. Bytes written directly through Partial are not
  // counted.
  size_ += data.size();
  return Ok();
}

void StreamWriter::Discard() {
  if (done_) return;
  // Set first and for good: a later Discard, Commit or destructor finds the writer finished.
  done_ = true;
  if (open_) (void)file_->Close();
  open_ = false;
  // By the folder it was made in: its name may lead nowhere by now.
  if (!file_->RemoveFromFolder()) (void)files_->Remove(file_->Name());
}

void StreamWriter::Leave() {
  // A temporary from Create is removed, while a partial file from Resume is just closed and stays
  // for the next writer.
  if (!keep_) return Discard();
  if (open_) (void)file_->Close();
  open_ = false;
  done_ = true;
}

Status StreamWriter::Abandon(Error e) {
  Leave();
  return Fail(std::move(e));
}

Status StreamWriter::Commit(std::string_view replaceContext) {
  if (done_) return Fail(Error(fmt::format("close {}: file already closed", file_->Name())));
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on a file whose contents were not yet stored.
  if (auto r = file_->Sync(); !r) return Abandon(Error::Wrap("sync temporary file", std::move(r).error()));
  if (target_.exists) {
    // Done while the file is still open, so the mode goes to the descriptor, and before the
    // rename, so the target does not appear with the private 0600. A new file already got its mode
    // in Create.
    if (auto r = file_->Chmod(target_.mode); !r) return Abandon(Error::Wrap("set permissions", std::move(r).error()));
  }
  // Cleared before the call, so that Abandon does not close a second time when Close fails.
  open_ = false;
  if (auto r = file_->Close(); !r) return Abandon(Error::Wrap("close temporary file", std::move(r).error()));
  if (auto r = files_->Rename(file_->Name(), target_.path); !r)
    return Abandon(Error::Wrap(replaceContext, std::move(r).error()));
  // From here the target holds the new bytes and the partial name is gone. A failed SyncDir is
  // still returned, so an error from Commit does not prove that the old contents remain.
  done_ = true;
  return files_->SyncDir(Dir(target_.path));
}

Status WriteAtomic(FileSystem& files, const std::string& path, mode_t newFileMode,
                   const std::function<Status(File&)>& fill, std::string_view replaceContext) {
  NUVRA_TRY(StreamWriter writer, StreamWriter::Create(files, path, newFileMode));
  // `fill` must leave the file open, because Commit still has to sync and close it.
  if (auto r = fill(writer.Partial()); !r) {
    writer.Discard();
    return r;
  }
  return writer.Commit(replaceContext);
}

Result<TempFolder> TempFolder::Make(FileSystem& files, const std::string& dir, std::string_view prefix) {
  NUVRA_TRY(std::string path, files.MakeTempDir(dir, prefix));
  auto fd = files.OpenDir(path);
  // The new folder has no TempFolder to own it yet, so it is removed by hand here.
  if (!fd) {
    (void)files.RemoveAll(path);
    return Fail(std::move(fd).error());
  }
  return TempFolder(files, std::move(path), std::move(*fd));
}

TempFolder::TempFolder(TempFolder&& o) noexcept
    : files_(o.files_), path_(std::exchange(o.path_, std::string())), fd_(std::move(o.fd_)) {}

TempFolder::~TempFolder() { (void)Remove(); }

Status TempFolder::Remove() {
  if (path_.empty()) return Ok();
  // The path is emptied before the removal starts, so a failed attempt is not repeated by the
  // destructor. The descriptor stays open until the holder goes.
  return files_->RemoveAll(std::exchange(path_, std::string()));
}

Status WriteFileAtomic(FileSystem& files, const std::string& path, std::string_view data, mode_t newFileMode) {
  return WriteAtomic(files, path, newFileMode, [&](File& file) -> Status {
    if (auto r = file.Write(data); !r) return Fail(Error::Wrap("write temporary file", std::move(r).error()));
    return Ok();
  });
}

FileSystem& Local() {
  static LocalFileSystem fs;
  return fs;
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool abs = path[0] == '/';
  std::vector<std::string_view> out;
  for (auto part : text::Split(path, "/")) {
    if (part.empty() || part == ".") continue;
    // "a/../../b" becomes "../b", since a relative path may climb above its start, while
    // "/a/../../b" becomes "/b", as nothing lies above the root.
    if (part == "..") {
      if (!out.empty() && out.back() != "..") out.pop_back();
      else if (!abs) out.push_back(part);
      continue;
    }
    out.push_back(part);
  }
  std::string joined = text::Join(out, "/");
  if (abs) return "/" + joined;
  return joined.empty() ? "." : joined;
}

std::string Dir(std::string_view path) {
  size_t k = path.rfind('/');
  if (k == std::string_view::npos) return ".";
  // The slash is kept in the cut so that "/a" gives "/" and not an empty path. A trailing slash
  // counts as a separator: "a/b/" gives "a/b".
  return Clean(path.substr(0, k + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t k = path.rfind('/');
  // A lone "/" is returned as it is; "a/b/" gives "b".
  if (k != std::string_view::npos && path.size() > 1) path = path.substr(k + 1);
  return std::string(path);
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  // A second part that begins with a slash does not replace the first: "/d" and "/x" give "/d/x".
  return Clean(std::string(a) + "/" + std::string(b));
}

std::string Ext(std::string_view path) {
  // Searches backwards and stops at a slash, so a dot in a folder's name is not taken: "a.b/c" has
  // no extension. A name such as ".profile" is all extension, and its Stem is empty.
  for (size_t i = path.size(); i-- > 0 && path[i] != '/';)
    if (path[i] == '.') return std::string(path.substr(i));
  return "";
}

std::string Stem(std::string_view path) {
  std::string base = Base(path);
  return base.substr(0, base.size() - Ext(base).size());
}

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

}  // namespace nuvra::fs
