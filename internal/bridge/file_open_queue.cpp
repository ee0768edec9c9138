/*
 * Cleans each path from the system, then, as `ready_` decides under `mu_`, either parks it in
 * `pending_` for Start or emits it at once.
 */
#include "internal/bridge/file_open_queue.h"

#include <unistd.h>

#include <chrono>

#include "internal/workdoc/kinds.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::bridge {

std::string NormaliseAssociatedPath(const std::string& path, const std::string& workingDirectory) {
  std::string p(text::TrimSpace(path));
  if (p.empty()) return "";
  // The kind is judged from the name alone; the file is not opened.
  const workdoc::Kind* kind = workdoc::KindOfPath(p);
  if (!kind || !kind->handedOver) return "";
  if (!fs::IsAbs(p)) {
    if (!text::IsBlank(workingDirectory)) {
      p = fs::Join(workingDirectory, p);
    } else {
      char buf[4096];
      if (getcwd(buf, sizeof buf)) p = fs::Join(buf, p);
    }
  }
  return fs::Clean(p);
}

void FileOpenQueue::Queue(const std::string& raw, const std::string& workingDirectory) {
  std::string path = NormaliseAssociatedPath(raw, workingDirectory);
  if (path.empty()) return;
  {
    std::lock_guard lock(mu_);
    if (!ready_) {
      for (const auto& waiting : pending_)
        if (waiting == path) return;
      pending_.push_back(path);
      return;
    }
    TimePoint now = clock_.Now();
    auto it = recent_.find(path);
    // A dropped repeat leaves the time as it was: at 0, 1.9 and 2.1 s the first and third go out.
    if (it != recent_.end() && now - it->second < std::chrono::seconds(2)) return;
    recent_[path] = now;
  }
  // Sent after the lock is released, so a receiver may call the queue again without deadlock.
  if (app_) EmitValue(*app_, "nuvra:open-file", path);
}

std::vector<std::string> FileOpenQueue::Start() {
  std::lock_guard lock(mu_);
  ready_ = true;
  std::vector<std::string> out = std::move(pending_);
  pending_.clear();
  TimePoint now = clock_.Now();
  // The handover counts as a delivery, so an immediate repeat is dropped.
  for (const auto& p : out) recent_[p] = now;
  return out;
}

}  // namespace nuvra::bridge
