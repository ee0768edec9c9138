// Builds small ZIP and tar.gz archives for tests with libarchive's writer.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

namespace nuvra::platform::archive::testutil {

struct TestEntry {
  enum Type { kFile, kDir, kSymlink, kHardlink, kFifo, kCharDevice };
  std::string path;
  std::string content;  // files; the target for links
  Type type = kFile;
  mode_t mode = 0644;
};

// Writes the entries in order; false when libarchive refuses one (ZIP has
// no devices or pipes).
inline bool WriteArchive(const std::string& path, bool zip, const std::vector<TestEntry>& entries) {
  struct archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) return archive_write_free(a), false;
  for (const auto& e : entries) {
    if (zip && e.type == TestEntry::kHardlink) return archive_write_free(a), false;  // stored as an empty file
    struct archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.path.c_str());
    archive_entry_set_perm(en, e.mode);
    switch (e.type) {
      case TestEntry::kFile:
        archive_entry_set_filetype(en, AE_IFREG);
        archive_entry_set_size(en, static_cast<la_int64_t>(e.content.size()));
        break;
      case TestEntry::kDir:
        archive_entry_set_filetype(en, AE_IFDIR);
        break;
      case TestEntry::kSymlink:
        archive_entry_set_filetype(en, AE_IFLNK);
        archive_entry_set_symlink(en, e.content.c_str());
        break;
      case TestEntry::kHardlink:
        archive_entry_set_filetype(en, AE_IFREG);
        archive_entry_set_hardlink(en, e.content.c_str());
        break;
      case TestEntry::kFifo:
        archive_entry_set_filetype(en, AE_IFIFO);
        break;
      case TestEntry::kCharDevice:
        archive_entry_set_filetype(en, AE_IFCHR);
        archive_entry_set_rdev(en, makedev(1, 3));
        break;
    }
    if (archive_write_header(a, en) < ARCHIVE_WARN) {
      archive_entry_free(en);
      archive_write_free(a);
      return false;
    }
    if (e.type == TestEntry::kFile && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  bool ok = archive_write_close(a) == ARCHIVE_OK;
  archive_write_free(a);
  return ok;
}

}  // namespace nuvra::platform::archive::testutil
