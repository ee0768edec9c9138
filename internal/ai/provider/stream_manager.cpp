/*
 * Tracks running calls by id, with a token per registration that ties a release closure to its own
 * entry. If a second Register of an id replaces token 1 with 2, the first call's release finds 2,
 * erases nothing and cancels only its own context. Cancel signals and erases under one lock.
 */
#include "internal/ai/provider/stream_manager.h"

namespace nuvra::ai::provider {

std::pair<Context, std::function<void()>> StreamManager::Register(const Context& ctx, std::string_view id) {
  auto [derived, cancel] = WithCancel(ctx);
  uint64_t token = 0;
  {
    std::lock_guard lk(mu_);
    token = nextToken_++;
    entries_.insert_or_assign(std::string(id), Entry{token, cancel});
  }
  std::string key(id);
  // The closure keeps this, so the manager must outlive it.
  auto release = [this, key, token, cancel = cancel] {
    {
      std::lock_guard lk(mu_);
      auto it = entries_.find(key);
      if (it != entries_.end() && it->second.token == token) entries_.erase(it);
    }
    cancel();  // ends this call's own context only
  };
  return {derived, release};
}

int StreamManager::Active() {
  std::lock_guard lk(mu_);
  return static_cast<int>(entries_.size());
}

bool StreamManager::Cancel(std::string_view id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return false;
  it->second.cancel();
  entries_.erase(it);
  return true;
}

}  // namespace nuvra::ai::provider
