/*
 * Streams an archive from a libarchive reader to a libarchive disk writer, checking and rewriting
 * each entry in between. Names are reduced to a plain relative path and then placed under the
 * destination's real path, while link targets are first judged by their text. Symbolic links are
 * remembered and resolved on disk once everything is written. An error returns at once and leaves
 * what was already unpacked in the folder.
 */
#include "internal/updater/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::updater {
namespace {

using ReadArchive = std::unique_ptr<archive, int (*)(archive*)>;

// The entry's path relative to the destination, or empty when it would
// leave it (absolute, "..", or nothing but dots).
std::string ConfinedPath(std::string_view name) {
  // Empty and \".\" parts are dropped, so \"./a//b/\" becomes \"a/b\". Any \"..\" refuses the
  // name, even in \"a/../b\", which would stay inside.
  if (name.empty() || name[0] == '/') return "";
  std::vector<std::string_view> kept;
  for (auto part : text::Split(name, "/")) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return "";
    kept.push_back(part);
  }
  return text::Join(kept, "/");
}

// Whether a symbolic link at `entry` (relative) to `target` stays inside,
// judged by the names alone.
bool LinkTargetConfined(std::string_view entry, std::string_view target) {
  // Walks the target from the link's own folder, with parts as the current position. For \"d/l\"
  // to \"../x\" it starts at [d], steps up to [] and ends at [x], so it passes; for \"lib\" to
  // \"../../etc\" it starts at [] and the first \"..\" fails.
  if (target.empty() || target[0] == '/') return false;
  std::vector<std::string_view> parts;
  for (auto p : text::Split(fs::Dir(entry) == "." ? "" : fs::Dir(entry), "/"))
    if (!p.empty()) parts.push_back(p);
  for (auto p : text::Split(target, "/")) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      parts.push_back(p);
    }
  }
  return true;
}

Error Unsafe(std::string_view name) { return Errorf("unsafe archive entry {}", text::Quote(name)); }

Error ArchiveError(archive* a, std::string_view what) {
  const char* msg = archive_error_string(a);
  return Errorf("{}: {}", what, msg ? msg : "unknown error");
}

bool InsideFolder(const std::string& real, const std::string& root) {
  // The added slash keeps a sibling out: with root \"/t/out\", \"/t/out2/x\" shares the prefix
  // \"/t/out\" but not \"/t/out/\".
  return real == root || text::HasPrefix(real, root + "/");
}

}  // namespace

Status UnpackConfined(const Context& ctx, const std::string& archivePath, const std::string& destination,
                      const UnpackLimits& limits) {
  char rootBuf[PATH_MAX];
  // Resolves links in the destination's own path. The writer refuses to go through links, and the
  // last check compares resolved paths with this root, so both need the real one. It also fails if
  // the folder does not exist.
  if (!realpath(destination.c_str(), rootBuf)) return Fail(fs::PathError("realpath", destination, errno));
  const std::string root = rootBuf;

  ReadArchive in(archive_read_new(), archive_read_free);
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  archive_read_support_format_zip(in.get());
  if (archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
    return Fail(ArchiveError(in.get(), "open update archive"));

  // Entries are written under the folder's absolute path (checked above),
  // never through a link, never over what is already there.
  ReadArchive out(archive_write_disk_new(), archive_write_free);
  // libarchive's option against absolute paths is left out because the entries are given absolute
  // paths under root. PERM applies the modes as given, without the umask, so the masking further
  // down decides them.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);

  std::vector<std::string> links;
  uint64_t total = 0, entries = 0;
  for (;;) {
    NUVRA_CHECK(ctx.Err());
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Fail(ArchiveError(in.get(), "read update archive"));
    // Counted before any filtering, so root entries that are skipped count too. Exactly maxEntries
    // entries pass; the next one fails.
    if (++entries > limits.maxEntries) return Fail(Error("update archive too large"));

    const char* rawName = archive_entry_pathname(entry);
    std::string name = rawName ? rawName : "";
    std::string rel = ConfinedPath(name);
    if (rel.empty()) {
      // The archive's own root folder ("./") is fine; anything else is not.
      if (!name.empty() && name[0] != '/' && name.find("..") == std::string::npos &&
          archive_entry_filetype(entry) == AE_IFDIR)
        continue;
      return Fail(Unsafe(name));
    }
    mode_t type = archive_entry_filetype(entry);
    // Looked at before the type, since a hard link may be marked as a regular file.
    const char* hard = archive_entry_hardlink(entry);
    if (hard) {
      // A hard link to a symbolic link would resolve from another folder.
      std::string target = ConfinedPath(hard);
      // Both sides went through ConfinedPath, so \"./d/l\" matches a recorded \"d/l\". If \"d/l\"
      // points to \"../x\", it stays inside, but the same link at the top level would point
      // outside.
      if (target.empty() || std::find(links.begin(), links.end(), target) != links.end()) return Fail(Unsafe(name));
      // Made absolute like the entry's path; a relative one would be looked up from the process's
      // working directory.
      archive_entry_set_hardlink(entry, fs::Join(root, target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !LinkTargetConfined(rel, target)) return Fail(Unsafe(name));
      links.push_back(rel);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return Fail(Unsafe(name));
    }
    // Never set-id, sticky or writable by others.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_pathname(entry, fs::Join(root, rel).c_str());

    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      uint64_t size = static_cast<uint64_t>(archive_entry_size(entry));
      // Refuses on the declared size before anything of the entry is written. The size is not
      // added to total here, because the loop below counts the real bytes and would count them
      // twice.
      if (size > limits.maxBytes || total + size > limits.maxBytes) return Fail(Error("update archive too large"));
    }
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return Fail(ArchiveError(out.get(), "unpack " + rel));
    if (type == AE_IFREG && !hard) {
      const void* buf = nullptr;
      size_t len = 0;
      la_int64_t offset = 0;
      for (;;) {
        int r = archive_read_data_block(in.get(), &buf, &len, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Fail(ArchiveError(in.get(), "read " + rel));
        // Counts what was actually inflated, as an entry may declare no size. The test comes
        // before the write, so the block that crosses the limit never reaches the disk.
        total += len;
        if (total > limits.maxBytes) return Fail(Error("update archive too large"));
        if (archive_write_data_block(out.get(), buf, len, offset) != ARCHIVE_OK)
          return Fail(ArchiveError(out.get(), "unpack " + rel));
        NUVRA_CHECK(ctx.Err());
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return Fail(ArchiveError(out.get(), "unpack " + rel));
  }
  // Closing applies directory modes and times that libarchive holds back until the contents are
  // written, so its result matters too.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return Fail(ArchiveError(out.get(), "unpack update archive"));

  // Names alone can be fooled by a link through another link ("a" -> ".",
  // "b" -> "a/../x"); the links as made must resolve inside.
  for (const auto& rel : links) {
    std::string path = fs::Join(root, rel);
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real) || !InsideFolder(real, root)) return Fail(Unsafe(rel));
  }
  return Ok();
}

}  // namespace nuvra::updater
