// Builds a ZIP archive in memory from whole entries (zip::StreamWriter
// underneath). Entries are stored in the order they are added, each
// Deflate-compressed and dated 1980-01-01 00:00:00, the earliest time the
// format can hold, so equal input gives equal bytes.
// One writer per archive, used from one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::zip {

class Writer {
 public:
  Writer();
  ~Writer();
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Adds one entry (forward slashes, no leading slash), compressed at once.
  // A repeated name fails.
  Status Add(std::string_view name, std::string_view data);
  // Adds one entry stored without compression: for data compressed already.
  Status AddStored(std::string_view name, std::string_view data);

  // Deflate level of the entries added from now on: 1 fastest to 9
  // smallest. The default, and what any other value gives, is kDefaultLevel:
  // about twice as fast as 9 for about 1% more bytes on document parts.
  static constexpr int kDefaultLevel = 6;
  void SetCompressionLevel(int level);

  // Writes the central directory and returns the archive. The writer is
  // spent afterwards: further calls fail.
  Result<std::string> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace nuvra::zip
