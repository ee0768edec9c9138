// Builds a ZIP archive in memory whose entries are written in pieces and
// Deflate-compressed as they arrive, so a large part never exists whole:
// only the compressed archive is kept. Entries are dated 1980-01-01
// 00:00:00 like zip::Writer's, so equal input gives equal bytes. No ZIP64:
// an archive or entry past 4 GiB fails. One writer per archive, one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::zip {

class StreamWriter {
 public:
  // Deflate level 1 (fastest) to 9 (smallest); others give 6.
  explicit StreamWriter(int level = 6);
  // The level of the entries begun from now on.
  void SetLevel(int level);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // Starts an entry (forward slashes, no leading slash); the previous one
  // must be ended. A repeated name fails.
  Status Begin(std::string_view name);
  Status Write(std::string_view data);
  Status End();
  // Begin, Write and End.
  Status Add(std::string_view name, std::string_view data);
  // One whole entry stored as it is, for data that is compressed already
  // (JPEG, PNG): deflating it again costs time and gains nothing.
  Status AddStored(std::string_view name, std::string_view data);

  // Writes the central directory and returns the archive; the writer is
  // spent afterwards.
  Result<std::string> Finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0, offset = 0;
    uint16_t method = 0;
  };
  Status beginEntry(std::string_view name, uint16_t method);
  Status deflateSome(std::string_view data, bool finish);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  int level_;
  std::string out_;
  std::vector<Entry> entries_;
  bool open_ = false, finished_ = false;
};

// Text collected for one entry and handed to the writer in large pieces.
class PartBuffer {
 public:
  PartBuffer(StreamWriter& zw, size_t flushAt = size_t(1) << 18) : zw_(zw), flushAt_(flushAt) {
    text_.reserve(flushAt + 4096);
  }
  std::string& Text() { return text_; }
  // Hands the text over once it has grown past the threshold.
  Status Spill() { return text_.size() >= flushAt_ ? Flush() : Ok(); }
  Status Flush() {
    NUVRA_CHECK(zw_.Write(text_));
    text_.clear();
    return Ok();
  }

 private:
  StreamWriter& zw_;
  size_t flushAt_;
  std::string text_;
};

}  // namespace nuvra::zip
