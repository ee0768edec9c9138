/*
 * Gathers bytes from a Reader, either whole or line by line, and serves a fixed string as one. A
 * read of 0 bytes is the shared sign for the end of the data. LineReader hands out views into its
 * own buffer, so it can move bytes only at the next call.
 */
#include "internal/platform/http/reader.h"

#include <algorithm>
#include <cstring>

namespace nuvra::platform::http {

Result<std::string> ReadAtMost(Reader& r, size_t n) {
  std::string out;
  char chunk[16384];
  while (out.size() < n) {
    // The cap keeps bytes past n in the reader: with n = 20000, a full first read of 16384 leaves
    // at most 3616 for the next.
    NUVRA_TRY(size_t got, r.Read(chunk, std::min(sizeof chunk, n - out.size())));
    if (got == 0) break;
    out.append(chunk, got);
  }
  return out;
}

Result<std::string> ReadAll(Reader& r) {
  std::string out;
  char chunk[65536];
  for (;;) {
    NUVRA_TRY(size_t got, r.Read(chunk, sizeof chunk));
    if (got == 0) return out;
    out.append(chunk, got);
  }
}

Result<size_t> StringReader::Read(char* dst, size_t n) {
  // pos_ never passes the size, so the subtraction cannot wrap; at the end k is 0.
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(dst, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

Result<std::optional<std::string_view>> LineReader::Next() {
  constexpr size_t kChunk = 64 * 1024;
  size_t scanFrom = start_;
  for (;;) {
    const char* base = buf_.data();
    const void* nl = scanFrom < buf_.size() ? std::memchr(base + scanFrom, '\n', buf_.size() - scanFrom) : nullptr;
    if (nl) {
      size_t end = static_cast<const char*>(nl) - base;
      if (end - start_ > maxLine_) return Fail(Error("line too long"));
      std::string_view line(base + start_, end - start_);
      start_ = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return std::optional<std::string_view>(line);
    }
    // Stops a line without a newline from growing the buffer forever.
    if (buf_.size() - start_ > maxLine_) return Fail(Error("line too long"));
    if (eof_) {
      // After "a\n" nothing is left, so no extra empty line follows.
      if (start_ >= buf_.size()) return std::optional<std::string_view>();
      std::string_view line(buf_.data() + start_, buf_.size() - start_);
      start_ = buf_.size();
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      return std::optional<std::string_view>(line);
    }
    // Drop consumed bytes before growing, so the buffer holds one line.
    if (start_ > 0) {
      buf_.erase(0, start_);
      start_ = 0;
    }
    scanFrom = buf_.size();
    size_t old = buf_.size();
    buf_.resize(old + kChunk);
    auto got = r_.Read(buf_.data() + old, kChunk);
    if (!got) {
      // Cuts off the unfilled tail, which would otherwise count as data.
      buf_.resize(old);
      return Fail(std::move(got).error());
    }
    buf_.resize(old + *got);
    if (*got == 0) eof_ = true;
  }
}

}  // namespace nuvra::platform::http
