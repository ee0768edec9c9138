// MessageStore holds long call and reply texts that cross between the page
// and the shell through the application's scheme instead of a script
// message. Each text is kept under a fresh unguessable token, handed out
// once (Take drops it) and never listed; Clear drops them all when a new
// page starts. Thread-safe.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::shell {

class MessageStore {
 public:
  // Texts held at once, far above what the page keeps in flight.
  static constexpr size_t kMaxHeld = 256;

  // Keeps `text` (moved from) and answers its token (32 hex digits from the
  // system's random source); nothing, with `text` untouched, when the store
  // is full or no token can be had.
  std::optional<std::string> Put(std::string& text);
  // The text kept under `token`, dropped from the store; nothing when there
  // is none (never put, already taken, or cleared).
  std::optional<std::string> Take(std::string_view token);
  void Clear();
  size_t Held();

 private:
  std::mutex mu_;
  std::map<std::string, std::string, std::less<>> texts_;
};

// The paths under the application's origin where they cross.
inline constexpr std::string_view kReplyPath = "/.bridge/reply/";  // + token: GET, once
inline constexpr std::string_view kCallPath = "/.bridge/call";     // POST: answers the token

}  // namespace nuvra::shell
