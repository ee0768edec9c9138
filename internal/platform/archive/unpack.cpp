#include "internal/platform/archive/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::platform::archive {
namespace {

// Links followed while resolving one path; more means a loop.
constexpr int kMaxLinkHops = 40;

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> out;
  for (auto part : text::Split(path, "/"))
    if (!part.empty() && part != ".") out.emplace_back(part);
  return out;
}

std::string Under(const std::string& root, const std::vector<std::string>& parts) {
  std::string p = root;
  for (const auto& c : parts) p += "/" + c;
  return p;
}

Result<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return Fail(fs::PathError("realpath", path, errno));
  return std::string(buf);
}

// Whether `parts`, walked from the root the way the kernel walks a path
// (following the links on disk, ".." after a link leaving the link's folder),
// stays inside the root at every step.
bool ResolvesInside(const std::string& root, const std::vector<std::string>& parts) {
  std::deque<std::string> todo(parts.begin(), parts.end());
  std::vector<std::string> cur;
  int hops = 0;
  while (!todo.empty()) {
    std::string c = std::move(todo.front());
    todo.pop_front();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (cur.empty()) return false;
      cur.pop_back();
      continue;
    }
    std::string p = Under(root, cur) + "/" + c;
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) return false;
      char buf[PATH_MAX];
      ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
      if (n < 0) return false;
      std::string target(buf, static_cast<size_t>(n));
      if (fs::IsAbs(target)) return false;
      auto more = Components(target);
      todo.insert(todo.begin(), more.begin(), more.end());
      continue;
    }
    cur.push_back(std::move(c));
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveCloser>;

class Unpacker {
 public:
  Unpacker(const Context& ctx, std::string root, const Messages& messages, const Limits& limits,
           const EntryRules& rules)
      : ctx_(ctx), root_(std::move(root)), messages_(messages), limits_(limits), rules_(rules) {}

  Status Open() {
    rootFd_ = Fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd_.get() < 0) return Fail(fs::PathError("open", root_, errno));
    return Ok();
  }

  Status Entry(struct archive* a, struct archive_entry* e) {
    NUVRA_CHECK(ctx_.Err());
    if (++entries_ > limits_.maxEntries) return Fail(Error(messages_.tooLarge));
    const char* raw = archive_entry_pathname_utf8(e);
    if (!raw) raw = archive_entry_pathname(e);
    name_ = raw ? raw : "";
    std::string cleaned = fs::Clean(name_);
    auto type = archive_entry_filetype(e);
    const char* hard = archive_entry_hardlink(e);
    // The archive's own top folder ("./") names the destination itself.
    if (cleaned == "." && type == AE_IFDIR && !name_.empty()) return Ok();
    NUVRA_CHECK(SafeTarget(root_, name_, messages_));
    auto parts = Components(cleaned);
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    const std::string& leaf = parts.back();

    if (hard) return rules_.skipHardLinks ? Ok() : HardLink(parent, leaf, hard);
    if (type == AE_IFDIR) {
      NUVRA_TRY(Fd made, Folder(parts));
      return Ok();
    }
    bool zip = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    if (zip && rules_.zipSpecialAsFiles && type != AE_IFREG) {
      // The reader keeps a link's stored text as its target, not as data.
      const char* link = type == AE_IFLNK ? archive_entry_symlink(e) : nullptr;
      return RegularFile(a, e, parent, leaf, link ? std::optional<std::string_view>(link) : std::nullopt);
    }
    if (type == AE_IFLNK) return SymbolicLink(parent, leaf, archive_entry_symlink(e));
    if (type != AE_IFREG) return rules_.skipSpecial ? Ok() : Fail(Refuse(messages_.unsupportedEntry));
    return RegularFile(a, e, parent, leaf, std::nullopt);
  }

  // Links are judged again now that every entry exists: one written later
  // can change where an earlier one leads.
  Status CheckLinks() {
    for (const auto& [rel, stored] : links_) {
      struct stat st;
      std::string path = root_ + "/" + rel;
      if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
      if (!ResolvesInside(root_, Components(rel))) {
        name_ = stored;
        return Fail(Refuse(messages_.outsidePath));
      }
    }
    return Ok();
  }

  Status ReadFailure(struct archive* a, std::string_view fallback) const {
    const char* s = archive_error_string(a);
    return Fail(Error(fmt::format(fmt::runtime(messages_.readFailure), s && *s ? s : fallback)));
  }

 private:
  Error Refuse(const std::string& format, std::string_view linkTarget = {}) const {
    std::string shown = messages_.quote ? text::Quote(name_) : name_;
    std::string target = messages_.quote ? text::Quote(linkTarget) : std::string(linkTarget);
    return Error(fmt::format(fmt::runtime(format), shown, target));
  }
  std::string Shown() const { return root_ + "/" + fs::Clean(name_); }

  // Opens (creating what is missing) the folder `parts` below the root, one
  // step at a time and never through a link.
  Result<Fd> Folder(const std::vector<std::string>& parts) {
    Fd cur(::dup(rootFd_.get()));
    if (cur.get() < 0) return Fail(fs::PathError("open", root_, errno));
    for (const auto& c : parts) {
      if (::mkdirat(cur.get(), c.c_str(), 0755) != 0 && errno != EEXIST)
        return Fail(fs::PathError("mkdir", Shown(), errno));
      Fd next(::openat(cur.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) {
        int err = errno;
        struct stat st;
        if (::fstatat(cur.get(), c.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          return Fail(Refuse(messages_.outsidePath));
        return Fail(fs::PathError("mkdir", Shown(), err));
      }
      cur = std::move(next);
    }
    return cur;
  }

  // The entry's data, or `content` in its place, as a new file.
  Status RegularFile(struct archive* a, struct archive_entry* e, const std::vector<std::string>& parent,
                     const std::string& leaf, std::optional<std::string_view> content) {
    if (archive_entry_size_is_set(e) && static_cast<uint64_t>(archive_entry_size(e)) > limits_.maxEntryBytes)
      return Fail(Error(messages_.tooLarge));
    NUVRA_TRY(Fd dir, Folder(parent));
    NUVRA_CHECK(ClearLeaf(dir, leaf));
    mode_t perm = archive_entry_perm(e) & 0777;  // never set-id or sticky
    if (perm == 0) perm = 0644;
    Fd out(::openat(dir.get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm));
    if (out.get() < 0) return Fail(fs::PathError("open", Shown(), errno));
    if (content) NUVRA_CHECK(WriteAll(out.get(), *content, 0));
    else NUVRA_CHECK(Copy(a, out.get()));
    if (::close(out.Release()) != 0) return Fail(fs::PathError("close", Shown(), errno));
    return Ok();
  }

  Status WriteAll(int fd, std::string_view bytes, la_int64_t offset) {
    const char* p = bytes.data();
    size_t size = bytes.size();
    while (size > 0) {
      ssize_t n = ::pwrite(fd, p, size, offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(fs::PathError("write", Shown(), errno));
      }
      p += n;
      offset += n;
      size -= static_cast<size_t>(n);
    }
    return Ok();
  }

  // What an earlier entry left at the name (a file or a link) is replaced,
  // never written through.
  Status ClearLeaf(const Fd& dir, const std::string& leaf) {
    struct stat st;
    if (::fstatat(dir.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Ok();
    if (S_ISDIR(st.st_mode)) return Fail(fs::PathError("open", Shown(), EISDIR));
    if (::unlinkat(dir.get(), leaf.c_str(), 0) != 0) return Fail(fs::PathError("unlink", Shown(), errno));
    return Ok();
  }

  Status Copy(struct archive* a, int fd) {
    uint64_t entryBytes = 0;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int rc = archive_read_data_block(a, &block, &size, &offset);
      if (rc == ARCHIVE_EOF) return Ok();
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return ReadFailure(a, "read archive entry");
      entryBytes += size;
      total_ += size;
      if (entryBytes > limits_.maxEntryBytes || total_ > limits_.maxTotalBytes) return Fail(Error(messages_.tooLarge));
      NUVRA_CHECK(WriteAll(fd, std::string_view(static_cast<const char*>(block), size), offset));
      NUVRA_CHECK(ctx_.Err());
    }
  }

  Status SymbolicLink(const std::vector<std::string>& parent, const std::string& leaf, const char* text) {
    std::string target = text ? text : "";
    if (target.empty()) return Fail(Refuse(messages_.unsafePath));
    if (fs::IsAbs(target)) return Fail(Refuse(messages_.absoluteLink, target));
    std::string joined = fs::Clean(fs::Join(Under(".", parent), target));
    if (joined == "." || joined == ".." || text::HasPrefix(joined, "../")) return Fail(Refuse(messages_.outsidePath));
    NUVRA_TRY(Fd dir, Folder(parent));
    NUVRA_CHECK(ClearLeaf(dir, leaf));
    if (::symlinkat(target.c_str(), dir.get(), leaf.c_str()) != 0)
      return Fail(fs::PathError("symlink", Shown(), errno));
    links_.emplace_back(parent.empty() ? leaf : text::Join(parent, "/") + "/" + leaf, name_);
    return Ok();
  }

  // Only to a regular file unpacked before, reached without a link: a hard
  // link to a symbolic link would resolve from another folder.
  Status HardLink(const std::vector<std::string>& parent, const std::string& leaf, const char* text) {
    std::string cleaned = fs::Clean(text ? text : "");
    if (cleaned == "." || cleaned == ".." || text::HasPrefix(cleaned, "../") || fs::IsAbs(cleaned))
      return Fail(Refuse(messages_.outsidePath));
    auto parts = Components(cleaned);
    Fd from(::dup(rootFd_.get()));
    for (size_t i = 0; i + 1 < parts.size() && from.get() >= 0; ++i)
      from = Fd(::openat(from.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (from.get() < 0 || ::fstatat(from.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      return Fail(Refuse(messages_.outsidePath));
    NUVRA_TRY(Fd dir, Folder(parent));
    NUVRA_CHECK(ClearLeaf(dir, leaf));
    if (::linkat(from.get(), parts.back().c_str(), dir.get(), leaf.c_str(), 0) != 0)
      return Fail(fs::PathError("link", Shown(), errno));
    return Ok();
  }

  const Context& ctx_;
  std::string root_;  // the destination's real path
  const Messages& messages_;
  const Limits& limits_;
  const EntryRules& rules_;
  Fd rootFd_;
  std::string name_;  // the current entry, as stored
  uint64_t entries_ = 0, total_ = 0;
  std::vector<std::pair<std::string, std::string>> links_;  // cleaned path, stored name
};

}  // namespace

Result<std::string> SafeTarget(std::string_view dest, std::string_view entryPath, const Messages& messages) {
  auto refuse = [&](const std::string& format) {
    std::string shown = messages.quote ? text::Quote(entryPath) : std::string(entryPath);
    return Error(fmt::format(fmt::runtime(format), shown, ""));
  };
  std::string cleaned = fs::Clean(entryPath);
  if (cleaned == "." || cleaned == ".." || text::HasPrefix(cleaned, "../") || fs::IsAbs(cleaned))
    return Fail(refuse(messages.unsafePath));
  std::string base = fs::Clean(dest);
  std::string joined = fs::Join(base, cleaned);
  std::string prefix = base == "/" ? "/" : base + "/";
  if (!text::HasPrefix(joined, prefix) || joined == base) return Fail(refuse(messages.outsidePath));
  return joined;
}

Status Unpack(const Context& ctx, const std::string& archivePath, const std::string& dest, Format format,
              const Messages& messages, const Limits& limits, const EntryRules& rules) {
  NUVRA_TRY(std::string root, RealPath(dest));
  Unpacker unpacker(ctx, root, messages, limits, rules);
  NUVRA_CHECK(unpacker.Open());
  // Read in pieces: an archive may be far larger than a call may hold.
  // Outlives the reader, which does not close it.
  NUVRA_TRY(fs::OwnedFd file, fs::Local().OpenStream(archivePath));
  ArchivePtr a(archive_read_new());
  if (!a) return Fail(Error("archive: cannot allocate a reader"));
  if (format != Format::kTarGz) archive_read_support_format_zip(a.get());
  if (format != Format::kZip) {
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    if (format == Format::kTarGz) archive_read_support_filter_gzip(a.get());
    else archive_read_support_filter_all(a.get());
  }
  if (archive_read_open_fd(a.get(), file.Get(), 1 << 16) != ARCHIVE_OK)
    return unpacker.ReadFailure(a.get(), "cannot open archive");
  if (format == Format::kTarGz && archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP)
    return Fail(Error(fmt::format(fmt::runtime(messages.readFailure), "not a gzip file")));
  for (;;) {
    struct archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return unpacker.ReadFailure(a.get(), "read archive header");
    NUVRA_CHECK(unpacker.Entry(a.get(), e));
  }
  return unpacker.CheckLinks();
}

}  // namespace nuvra::platform::archive
