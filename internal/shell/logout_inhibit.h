// Keeps the desktop from logging out while the page reports unsaved work:
// one inhibition is held from the first report of unsaved changes until they
// are saved or discarded. The desktop calls stay behind two functions, so
// this holds no GTK. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace nuvra::shell {

// What the desktop shows beside the application while logging out waits.
inline constexpr char kUnsavedChangesReason[] = "Hay cambios sin guardar.";

class LogoutInhibit {
 public:
  // `inhibit` asks the desktop to wait and answers its cookie (0 when it
  // refused); `lift` ends the inhibition of that cookie.
  LogoutInhibit(std::function<uint32_t(const char* reason)> inhibit, std::function<void(uint32_t cookie)> lift);

  // The page's latest report. A refused inhibition is asked again at the
  // next report of unsaved work.
  void SetUnsaved(bool unsaved);
  bool Held() const { return cookie_ != 0; }

 private:
  std::function<uint32_t(const char*)> inhibit_;
  std::function<void(uint32_t)> lift_;
  uint32_t cookie_ = 0;
};

}  // namespace nuvra::shell
