/*
 * Keeps texts in a map under random hexadecimal tokens, with one mutex around every access to the
 * map. A text moves in through Put and out through Take, so it isn't copied on the way.
 */
#include "internal/shell/message_store.h"

#include <sys/random.h>

#include <cerrno>

namespace nuvra::shell {
namespace {

std::optional<std::string> NewToken() {
  unsigned char raw[16];
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from what it already has.
  for (size_t got = 0; got < sizeof raw;) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char c : raw) {
    // High half first: byte 0xa7 becomes "a7", and 16 bytes make 32 digits.
    token += kHex[c >> 4];
    token += kHex[c & 15];
  }
  return token;
}

}  // namespace

std::optional<std::string> MessageStore::Put(std::string& text) {
  auto token = NewToken();
  if (!token) return std::nullopt;
  std::lock_guard lock(mu_);
  if (texts_.size() >= kMaxHeld) return std::nullopt;
  // Checked before the move, so a repeated token neither replaces a held text nor empties the
  // caller's.
  if (texts_.contains(*token)) return std::nullopt;
  texts_.emplace(*token, std::move(text));
  return token;
}

std::optional<std::string> MessageStore::Take(std::string_view token) {
  std::lock_guard lock(mu_);
  auto it = texts_.find(token);
  if (it == texts_.end()) return std::nullopt;
  std::string text = std::move(it->second);
  texts_.erase(it);
  return text;
}

void MessageStore::Clear() {
  // Declared outside the locked block so the texts are freed after the mutex is released.
  std::map<std::string, std::string, std::less<>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(texts_);
  }
}

size_t MessageStore::Held() {
  std::lock_guard lock(mu_);
  return texts_.size();
}

}  // namespace nuvra::shell
