// Reader over one ZIP archive, opened from a file or from bytes. Archives come
// from outside, so reading is capped: entry count, bytes inflated per entry and
// in total. A Reader is movable, not copyable, and not safe for concurrent use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nuvra-shared/base/error.h"

struct zip_file;

namespace nuvra::zip {

struct ReaderLimits {
  // Every entry, a package's own parts included; what a format allows of one
  // kind (pictures, say) its reader counts itself.
  uint64_t maxEntries = 100'000;
  uint64_t maxEntryBytes = uint64_t{128} << 20;
  uint64_t maxTotalBytes = uint64_t{512} << 20;
};

// Tag of the errors a cap produces (Error::Is).
inline constexpr std::string_view kLimitExceeded = "zip.limit-exceeded";
// Tag of "file does not exist" for a name the archive lacks.
inline constexpr std::string_view kNotFound = "zip.not-found";

struct EntryInfo {
  std::string name;
  uint64_t size = 0;  // as the archive declares it
  uint64_t compressedSize = 0;
};

class Reader;

// One entry inflated piece by piece under its reader's caps, so a part can
// be parsed as it arrives and refused before it is whole. From
// Reader::OpenStream; it must not outlive its reader.
class EntryStream {
 public:
  EntryStream(EntryStream&& other) noexcept;
  EntryStream& operator=(EntryStream&&) = delete;
  EntryStream(const EntryStream&) = delete;
  ~EntryStream();
  // Up to `size` further bytes into `buffer`; 0 at the end of the entry.
  // Past a cap it fails as Reader::Read does, tagged kLimitExceeded.
  Result<size_t> Read(char* buffer, size_t size);

 private:
  friend class Reader;
  EntryStream(Reader& reader, size_t index, zip_file* file) : reader_(&reader), index_(index), file_(file) {}
  Reader* reader_;
  size_t index_;
  zip_file* file_;
  uint64_t read_ = 0;
};

class Reader {
 public:
  // Fails with "open <path>: <reason>" for files that cannot be read and
  // "zip: not a valid zip file" (or libzip's reason) for damaged archives.
  static Result<Reader> Open(const std::string& path, ReaderLimits limits = {});
  static Result<Reader> OpenBytes(std::string data, ReaderLimits limits = {});

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // Entries in archive order.
  const std::vector<EntryInfo>& Entries() const { return entries_; }
  // The first entry with exactly this name (letter case counts).
  bool Has(std::string_view name) const;
  Result<std::string> Read(std::string_view name);
  Result<std::string> ReadIndex(size_t index);
  // The entry with exactly this name, to be read in pieces (kNotFound when absent).
  Result<EntryStream> OpenStream(std::string_view name);
  Result<EntryStream> OpenStreamIndex(size_t index);
  // Bytes inflated so far by this reader.
  uint64_t BytesRead() const { return totalRead_; }

 private:
  friend class EntryStream;
  struct Archive;
  Reader(std::unique_ptr<Archive> archive, ReaderLimits limits);
  static Result<Reader> Finish(std::unique_ptr<Archive> archive, ReaderLimits limits);

  std::unique_ptr<Archive> archive_;
  ReaderLimits limits_;
  std::vector<EntryInfo> entries_;
  std::unordered_map<std::string, size_t> byName_;
  uint64_t totalRead_ = 0;
};

}  // namespace nuvra::zip
