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
#include <vector>

#include <fmt/format.h>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::platform::archive {
namespace {

// Links followed while resolving one path; more means a loop.
constexpr int kMaxLinkHops = 40;

Error Refuse(const std::string& format, std::string_view path) {
  return Error(fmt::format(fmt::runtime(format), path));
}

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

bool Within(const std::string& root, const std::string& path) {
  return path == root || text::HasPrefix(path, root + "/");
}

Result<std::string> RealPath(const std::string& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return Fail(fs::PathError("realpath", path, errno));
  return std::string(buf);
}

// Whether `parts`, walked from the root the way the kernel walks a path
// (following links already on disk, ".." after a link leaving the link's
// target), stays inside the root at every step.
bool ResolvesInside(const std::string& root, std::vector<std::string> parts) {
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

// Creates the folders of `parts` below the root (missing ones with `mode`),
// following links only when they lead to a folder inside the root, and
// returns the folder's real path.
Result<std::string> EnsureDirInside(const std::string& root, const std::vector<std::string>& parts, mode_t mode,
                                    const std::string& shown, const Messages& messages) {
  std::string cur = root;
  for (const auto& c : parts) {
    std::string p = cur + "/" + c;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(fs::PathError("mkdir", p, errno));
      if (::mkdir(p.c_str(), mode) != 0 && errno != EEXIST) return Fail(fs::PathError("mkdir", p, errno));
      cur = p;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      NUVRA_TRY(std::string real, RealPath(p));
      if (!Within(root, real)) return Fail(Refuse(messages.outsidePath, shown));
      if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(fs::PathError("mkdir", p, ENOTDIR));
      cur = real;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(fs::PathError("mkdir", p, ENOTDIR));
    cur = p;
  }
  return cur;
}

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveCloser>;

Error ArchiveError(struct archive* a, std::string_view fallback) {
  const char* s = archive_error_string(a);
  return Error(s && *s ? std::string(s) : std::string(fallback));
}

class Unpacker {
 public:
  Unpacker(std::string dest, std::string root, Format format, const Messages& messages)
      : dest_(std::move(dest)), root_(std::move(root)), format_(format), messages_(messages) {}

  Status Entry(struct archive* a, struct archive_entry* e) {
    const char* name = archive_entry_pathname_utf8(e);
    if (!name) name = archive_entry_pathname(e);
    std::string entryPath = name ? name : "";
    NUVRA_TRY(std::string target, SafeTarget(dest_, entryPath, messages_));
    auto parts = Components(fs::Clean(entryPath));
    mode_t perm = archive_entry_perm(e) & 0777;
    auto type = archive_entry_filetype(e);

    if (type == AE_IFDIR) {
      mode_t mode = format_ == Format::kZip ? 0755 : perm;
      NUVRA_CHECK(EnsureDirInside(root_, parts, mode, entryPath, messages_));
      return Ok();
    }
    if (format_ == Format::kZip) {
      // A ZIP link keeps its target as its content; unpacking never makes links.
      if (type == AE_IFLNK) {
        const char* link = archive_entry_symlink(e);
        return WriteFile(parts, target, perm, entryPath, [&](int fd) -> Status {
          std::string_view data = link ? link : "";
          return WriteAll(fd, data, target);
        });
      }
      return WriteFile(parts, target, perm, entryPath, [&](int fd) { return CopyData(a, fd, target); });
    }
    if (archive_entry_hardlink(e)) return Ok();
    if (type == AE_IFREG)
      return WriteFile(parts, target, perm, entryPath, [&](int fd) { return CopyData(a, fd, target); });
    if (type == AE_IFLNK) return Link(parts, entryPath, target, archive_entry_symlink(e));
    return Ok();  // devices, pipes and the like
  }

 private:
  template <class Fill>
  Status WriteFile(const std::vector<std::string>& parts, const std::string& target, mode_t perm,
                   const std::string& entryPath, Fill fill) {
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    NUVRA_TRY(std::string dir, EnsureDirInside(root_, parent, 0755, entryPath, messages_));
    std::string path = dir + "/" + parts.back();
    struct stat st;
    // A link left by an earlier entry is replaced, never written through.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(path.c_str()) != 0)
      return Fail(fs::PathError("open", target, errno));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, perm);
    if (fd < 0) return Fail(fs::PathError("open", target, errno));
    Status copied = fill(fd);
    int closed = ::close(fd);
    if (!copied) return copied;
    if (closed != 0) return Fail(fs::PathError("close", target, errno));
    return Ok();
  }

  static Status WriteAll(int fd, std::string_view data, const std::string& target) {
    while (!data.empty()) {
      ssize_t n = ::write(fd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(fs::PathError("write", target, errno));
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return Ok();
  }

  static Status CopyData(struct archive* a, int fd, const std::string& target) {
    std::vector<char> buf(1 << 16);
    for (;;) {
      la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
      if (n == 0) return Ok();
      if (n < 0) return Fail(ArchiveError(a, "read archive entry"));
      NUVRA_CHECK(WriteAll(fd, std::string_view(buf.data(), static_cast<size_t>(n)), target));
    }
  }

  Status Link(const std::vector<std::string>& parts, const std::string& entryPath, const std::string& target,
              const char* linkText) {
    std::string link = linkText ? linkText : "";
    if (fs::IsAbs(link)) return Fail(Refuse(messages_.absoluteLink, link));
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    NUVRA_TRY(std::string dir, EnsureDirInside(root_, parent, 0755, entryPath, messages_));
    std::string joined = fs::Join(fs::Dir(entryPath), link);
    NUVRA_CHECK(SafeTarget(dest_, joined, messages_));
    // The lexical check misses ".." after an earlier link; walk it on disk.
    auto walk = parent;
    auto more = Components(link);
    walk.insert(walk.end(), more.begin(), more.end());
    if (!ResolvesInside(root_, walk)) return Fail(Refuse(messages_.outsidePath, joined));
    std::string path = dir + "/" + parts.back();
    if (::symlink(link.c_str(), path.c_str()) != 0) return Fail(fs::PathError("symlink", target, errno));
    return Ok();
  }

  std::string dest_;
  std::string root_;  // the destination's real path
  Format format_;
  const Messages& messages_;
};

}  // namespace

Result<std::string> SafeTarget(std::string_view dest, std::string_view entryPath, const Messages& messages) {
  std::string cleaned = fs::Clean(entryPath);
  if (cleaned == "." || cleaned == ".." || text::HasPrefix(cleaned, "../") || fs::IsAbs(cleaned))
    return Fail(Refuse(messages.unsafePath, entryPath));
  std::string base = fs::Clean(dest);
  std::string joined = fs::Join(base, cleaned);
  std::string prefix = base == "/" ? "/" : base + "/";
  if (!text::HasPrefix(joined, prefix) || joined == base) return Fail(Refuse(messages.outsidePath, entryPath));
  return joined;
}

Status Unpack(const std::string& archivePath, const std::string& dest, Format format, const Messages& messages) {
  NUVRA_TRY(std::string root, RealPath(dest));
  ArchivePtr a(archive_read_new());
  if (!a) return Fail(Error("archive: cannot allocate a reader"));
  if (format == Format::kZip) {
    archive_read_support_format_zip_seekable(a.get());
  } else {
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
  }
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    return Fail(Wrapf(ArchiveError(a.get(), "cannot open archive"), "open {}", archivePath));
  if (format == Format::kTarGz && archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP)
    return Fail(Errorf("open {}: not a gzip file", archivePath));
  Unpacker unpacker(dest, root, format, messages);
  for (;;) {
    struct archive_entry* e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) return Ok();
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Fail(ArchiveError(a.get(), "read archive header"));
    NUVRA_CHECK(unpacker.Entry(a.get(), e));
  }
}

}  // namespace nuvra::platform::archive
