/*
 * Opens a ZIP archive through libzip, from a file descriptor or from a string held in memory, and
 * inflates its entries under fixed caps. Both ways of opening end in Finish, which applies the
 * entry cap and then builds the entry list and the name index. Reading by name resolves to an
 * index, opens an EntryStream there and pulls chunks until it returns 0. Reader and streams share
 * totalRead_, so the total cap spans all entries read through one Reader. A stream keeps a plain
 * pointer to its Reader, so the Reader must be neither moved nor destroyed while a stream is in
 * use.
 */
#include "nuvra-shared/base/zip_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "nuvra-shared/base/fs.h"

namespace nuvra::zip {

// The destructor body runs before the members are destroyed, so libzip lets go of the archive
// while `bytes` still exists.
struct Reader::Archive {
  zip_t* za = nullptr;
  std::string bytes;  // backing store of archives opened from bytes
  ~Archive() {
    if (za != nullptr) zip_discard(za);
  }
};

namespace {

// Copies the text out of `err`, so the caller may finalize `err` as soon as this returns.
Error ZipError(zip_error_t* err) {
  if (zip_error_code_zip(err) == ZIP_ER_NOZIP) return Error("zip: not a valid zip file");
  const char* m = zip_error_strerror(err);
  return Error(fmt::format("zip: {}", m != nullptr ? m : "unknown error"));
}

}  // namespace

Reader::Reader(std::unique_ptr<Archive> archive, ReaderLimits limits)
    : archive_(std::move(archive)), limits_(limits) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Archive type to
// delete it.
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::Open(const std::string& path, ReaderLimits limits) {
  // A regular file only, opened as any file a user chose is.
  NUVRA_TRY(fs::OwnedFd fd, fs::Local().OpenRegular(path));
  // libzip takes an empty file for an empty archive; it is no archive at all.
  struct stat st{};
  if (::fstat(fd.Get(), &st) != 0) return Fail(fs::PathError("stat", path, errno));
  if (st.st_size == 0) return Fail(Error("zip: not a valid zip file"));
  int code = 0;
  zip_t* za = zip_fdopen(fd.Get(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  // Other readers open archives whose entries leave gaps between them (or
  // are otherwise laid out loosely); what is read is still checked: CRCs
  // and the inflate caps. A failed open leaves the descriptor with us.
  if (za == nullptr && code == ZIP_ER_INCONS) za = zip_fdopen(fd.Get(), ZIP_RDONLY, &code);
  if (za == nullptr) {
    // zip_fdopen reports a bare code; wrapping it in a zip_error_t lets both ways of opening share
    // ZipError.
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    Error e = ZipError(&err);
    zip_error_fini(&err);
    return Fail(std::move(e));
  }
  (void)fd.Release();  // the archive closes it
  auto archive = std::make_unique<Archive>();
  archive->za = za;
  return Finish(std::move(archive), limits);
}

Result<Reader> Reader::OpenBytes(std::string data, ReaderLimits limits) {
  if (data.empty()) return Fail(Error("zip: not a valid zip file"));
  auto archive = std::make_unique<Archive>();
  // The string moves to its final place before libzip is given its address. Later moves pass on
  // the unique_ptr alone, so the address stays valid even for a short string stored inside the
  // object.
  archive->bytes = std::move(data);
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer; Archive keeps owning it.
  zip_source_t* src = zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &err);
  if (src == nullptr) {
    Error e = ZipError(&err);
    zip_error_fini(&err);
    return Fail(std::move(e));
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (za == nullptr && zip_error_code_zip(&err) == ZIP_ER_INCONS) {
    // A failed open leaves `src` with us, so the looser second try can use it again; the error is
    // reset first so that it describes that try alone.
    zip_error_fini(&err);
    zip_error_init(&err);
    za = zip_open_from_source(src, ZIP_RDONLY, &err);
  }
  if (za == nullptr) {
    // Needed on failure alone: after a successful open the archive owns the source and frees it.
    zip_source_free(src);
    Error e = ZipError(&err);
    zip_error_fini(&err);
    return Fail(std::move(e));
  }
  zip_error_fini(&err);
  archive->za = za;
  return Finish(std::move(archive), limits);
}

Result<Reader> Reader::Finish(std::unique_ptr<Archive> archive, ReaderLimits limits) {
  zip_int64_t n = zip_get_num_entries(archive->za, 0);
  if (n < 0) return Fail(Error("zip: cannot count entries"));
  // Checked before anything is reserved or listed. A count equal to the limit passes.
  if (static_cast<uint64_t>(n) > limits.maxEntries) {
    return Fail(Error(fmt::format("zip: archive has {} entries, more than the limit of {}", n, limits.maxEntries),
                      ErrorCode::kTooLarge, std::string(kLimitExceeded)));
  }
  Reader r(std::move(archive), limits);
  r.entries_.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(r.archive_->za, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      return Fail(ZipError(zip_get_error(r.archive_->za)));
    }
    EntryInfo info;
    info.name = st.name != nullptr ? st.name : "";
    // A size libzip does not know is listed as 0. That weakens no cap, since EntryStream::Read
    // counts the bytes that really arrive.
    info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    // size() is the index the entry is about to get, so this must precede push_back. try_emplace
    // keeps the first of equal names: for a, b, a the map holds a=0 and b=1, and entry 2 can be
    // reached by index alone.
    r.byName_.try_emplace(info.name, r.entries_.size());
    r.entries_.push_back(std::move(info));
  }
  return r;
}

bool Reader::Has(std::string_view name) const { return byName_.contains(std::string(name)); }

Result<std::string> Reader::Read(std::string_view name) {
  auto it = byName_.find(std::string(name));
  if (it == byName_.end()) {
    return Fail(Error(fmt::format("open {}: file does not exist", name), Error::Kind::kPlain, std::string(kNotFound)));
  }
  return ReadIndex(it->second);
}

namespace {

Error limitError(std::string msg) { return Error(std::move(msg), ErrorCode::kTooLarge, std::string(kLimitExceeded)); }

Error entryTooLarge(const EntryInfo& info, const ReaderLimits& limits) {
  return limitError(fmt::format("zip entry {} inflates to more than {} bytes", info.name, limits.maxEntryBytes));
}

Error totalTooLarge(const ReaderLimits& limits) {
  return limitError(fmt::format("zip archive inflates to more than {} bytes in total", limits.maxTotalBytes));
}

}  // namespace

// The source's file_ becomes null, so the handle is closed once. read_ travels along, so the entry
// cap goes on from where it was.
EntryStream::EntryStream(EntryStream&& other) noexcept
    : reader_(other.reader_), index_(other.index_), file_(std::exchange(other.file_, nullptr)), read_(other.read_) {}

EntryStream::~EntryStream() {
  if (file_ != nullptr) zip_fclose(file_);
}

// Inflates one chunk and then checks it against the caps, so an overrun is at most one buffer.
// With a cap of 500 and read_ at 400, a chunk of 100 passes and one of 101 fails. The end and
// every failure close the file; later calls then return 0, so the first error is the one to heed.
Result<size_t> EntryStream::Read(char* buffer, size_t size) {
  if (file_ == nullptr) return size_t{0};
  const EntryInfo& info = reader_->entries_[index_];
  const ReaderLimits& limits = reader_->limits_;
  auto close = [&] {
    int rc = zip_fclose(file_);
    file_ = nullptr;
    return rc;
  };
  zip_int64_t got = zip_fread(file_, buffer, size);
  if (got < 0) {
    // The message is built before close(), because the error belongs to the file handle that
    // close() frees.
    Error e(fmt::format("read {}: {}", info.name, zip_error_strerror(zip_file_get_error(file_))));
    close();
    return Fail(std::move(e));
  }
  if (got == 0) {
    // The entry counts as complete once the close reports no error either.
    if (int rc = close(); rc != 0) {
      zip_error_t err;
      zip_error_init_with_code(&err, rc);
      Error e(fmt::format("read {}: {}", info.name, zip_error_strerror(&err)));
      zip_error_fini(&err);
      return Fail(std::move(e));
    }
    return size_t{0};
  }
  auto g = static_cast<uint64_t>(got);
  if (read_ + g > limits.maxEntryBytes) {
    close();
    return Fail(entryTooLarge(info, limits));
  }
  if (reader_->totalRead_ + g > limits.maxTotalBytes) {
    close();
    return Fail(totalTooLarge(limits));
  }
  // Both counters move after both checks, so a refused chunk is not in BytesRead. Reading an entry
  // twice counts it twice.
  read_ += g;
  reader_->totalRead_ += g;
  return static_cast<size_t>(got);
}

Result<EntryStream> Reader::OpenStream(std::string_view name) {
  auto it = byName_.find(std::string(name));
  if (it == byName_.end()) {
    return Fail(Error(fmt::format("open {}: file does not exist", name), Error::Kind::kPlain, std::string(kNotFound)));
  }
  return OpenStreamIndex(it->second);
}

Result<EntryStream> Reader::OpenStreamIndex(size_t index) {
  if (index >= entries_.size()) return Fail(Error("zip: entry index out of range"));
  const EntryInfo& info = entries_[index];
  // The declared size may lie; it only lets a plain refusal come early.
  if (info.size > limits_.maxEntryBytes) return Fail(entryTooLarge(info, limits_));
  // Compares with what is left of the total: cap 1000 and 600 already read leave 400, so a
  // declared 600 is refused. The min keeps the unsigned subtraction from wrapping.
  if (info.size > limits_.maxTotalBytes - std::min(totalRead_, limits_.maxTotalBytes))
    return Fail(totalTooLarge(limits_));
  zip_file_t* zf = zip_fopen_index(archive_->za, index, 0);
  if (zf == nullptr) return Fail(Error(fmt::format("open {}: {}", info.name, zip_strerror(archive_->za))));
  return EntryStream(*this, index, zf);
}

Result<std::string> Reader::ReadIndex(size_t index) {
  NUVRA_TRY(EntryStream stream, OpenStreamIndex(index));
  std::string out;
  // Comes after OpenStreamIndex on purpose: by now the index is in range and the declared size is
  // within the caps, so a false size cannot ask for a huge allocation.
  out.reserve(static_cast<size_t>(entries_[index].size));
  char buf[64 * 1024];
  for (;;) {
    NUVRA_TRY(size_t got, stream.Read(buf, sizeof buf));
    if (got == 0) break;
    out.append(buf, got);
  }
  return out;
}

}  // namespace nuvra::zip
