/*
 * Turns repeated reports of unsaved work into at most one held inhibition; a cookie of 0 means
 * none is held.
 */
#include "internal/shell/logout_inhibit.h"

#include <utility>

namespace nuvra::shell {

LogoutInhibit::LogoutInhibit(std::function<uint32_t(const char*)> inhibit, std::function<void(uint32_t)> lift)
    : inhibit_(std::move(inhibit)), lift_(std::move(lift)) {}

void LogoutInhibit::SetUnsaved(bool unsaved) {
  if (unsaved && !cookie_) cookie_ = inhibit_(kUnsavedChangesReason);
  // The cookie is already 0 while lift_ runs.
  if (!unsaved && cookie_) lift_(std::exchange(cookie_, 0));
}

}  // namespace nuvra::shell
