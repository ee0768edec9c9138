#include "nuvra-shared/base/zip_writer.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace nuvra::zip {

namespace {

Error LibzipError(zip_error_t* e) { return Error(zip_error_strerror(e)); }

Error ArchiveError(zip_t* za) { return LibzipError(zip_get_error(za)); }

// libzip turns a time_t into a DOS date through localtime, so ask for local
// midnight on the first day DOS dates can name.
time_t EarliestDosTime() {
  struct tm t{};
  t.tm_year = 80;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return mktime(&t);
}

// The 22-byte end record of an archive without entries (libzip writes
// nothing at all for one).
std::string EmptyArchive() {
  std::string s(22, '\0');
  s[0] = 'P';
  s[1] = 'K';
  s[2] = 5;
  s[3] = 6;
  return s;
}

}  // namespace

struct Writer::State {
  zip_source_t* buffer = nullptr;  // the archive's bytes, kept past zip_close
  zip_t* archive = nullptr;
  Error initError;
  bool failedInit = false;
  bool finished = false;
  size_t entries = 0;
  int level = Writer::kDefaultLevel;  // libzip's own default is 9

  State() {
    zip_error_t err;
    zip_error_init(&err);
    buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (buffer == nullptr) {
      initError = LibzipError(&err);
      failedInit = true;
      zip_error_fini(&err);
      return;
    }
    zip_source_keep(buffer);
    archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    if (archive == nullptr) {
      initError = LibzipError(&err);
      failedInit = true;
    }
    zip_error_fini(&err);
  }

  ~State() {
    if (archive != nullptr) zip_discard(archive);
    if (buffer != nullptr) zip_source_free(buffer);
  }

  Status Usable() const {
    if (failedInit) return Fail(initError);
    if (finished) return Failf("zip writer already finished");
    return Ok();
  }
};

Writer::Writer() : state_(std::make_unique<State>()) {}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Status Writer::Add(std::string_view name, std::string_view data) {
  NUVRA_CHECK(state_->Usable());
  zip_t* za = state_->archive;
  // libzip reads the data at Finish; hand it a copy it frees itself.
  // (An empty entry needs no buffer: libzip would not free one of length 0.)
  void* copy = nullptr;
  if (!data.empty()) {
    copy = std::malloc(data.size());
    if (copy == nullptr) return Failf("out of memory");
    std::memcpy(copy, data.data(), data.size());
  }
  zip_source_t* src = zip_source_buffer(za, copy, data.size(), copy != nullptr ? 1 : 0);
  if (src == nullptr) {
    std::free(copy);
    return Fail(ArchiveError(za));
  }
  std::string entryName(name);
  zip_int64_t index = zip_file_add(za, entryName.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(src);
    return Fail(ArchiveError(za));
  }
  auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(state_->level)) != 0) return Fail(ArchiveError(za));
  if (zip_file_set_mtime(za, i, EarliestDosTime(), 0) != 0) return Fail(ArchiveError(za));
  ++state_->entries;
  return Ok();
}

void Writer::SetCompressionLevel(int level) {
  if (state_) state_->level = level < 1 || level > 9 ? kDefaultLevel : level;
}

Result<std::string> Writer::Finish() {
  NUVRA_CHECK(state_->Usable());
  state_->finished = true;
  zip_t* za = state_->archive;
  if (state_->entries == 0) return EmptyArchive();
  if (zip_close(za) != 0) return Fail(ArchiveError(za));  // za stays ours to discard
  state_->archive = nullptr;

  zip_source_t* src = state_->buffer;
  if (zip_source_open(src) != 0) return Fail(LibzipError(zip_source_error(src)));
  std::string out;
  if (zip_source_seek(src, 0, SEEK_END) == 0) {
    zip_int64_t size = zip_source_tell(src);
    if (size > 0 && zip_source_seek(src, 0, SEEK_SET) == 0) {
      out.resize(static_cast<size_t>(size));
      zip_int64_t got = zip_source_read(src, out.data(), out.size());
      if (got != size) out.clear();
    }
  }
  Error readError = out.empty() ? LibzipError(zip_source_error(src)) : Error();
  zip_source_close(src);
  if (out.empty()) return Fail(readError);
  return out;
}

}  // namespace nuvra::zip
