// Byte readers for response bodies and the line reader over them (server-sent
// events, newline-delimited JSON). A reader is used by one task at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra-shared/base/error.h"

namespace nuvra::platform::http {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes into dst; 0 means the end of the data.
  virtual Result<size_t> Read(char* dst, size_t n) = 0;
};

// At most n bytes (fewer at the end of the data); never an error for more.
Result<std::string> ReadAtMost(Reader& r, size_t n);
// Everything to the end.
Result<std::string> ReadAll(Reader& r);

// A reader over a fixed text; for tests and in-memory bodies.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(char* dst, size_t n) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Splits a reader into lines: a line ends at "\n", and a "\r" before it is
// dropped; the last line may lack its "\n". A line longer than maxLine bytes
// fails with "line too long".
class LineReader {
 public:
  static constexpr size_t kDefaultMaxLine = 1 << 20;
  explicit LineReader(Reader& r, size_t maxLine = kDefaultMaxLine) : r_(r), maxLine_(maxLine) {}

  // The next line, valid until the next call; nullopt at the end.
  Result<std::optional<std::string_view>> Next();

 private:
  Reader& r_;
  size_t maxLine_;
  std::string buf_;
  size_t start_ = 0;  // first unread byte of buf_
  bool eof_ = false;
};

}  // namespace nuvra::platform::http
