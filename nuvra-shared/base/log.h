// The process's line logger: "2006/01/02 15:04:05 message" lines on stderr.
// Components mark their lines with a bracketed prefix ("[ai] "). Thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace nuvra::log {

void Line(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> f, Args&&... args) {
  Line(fmt::format(f, std::forward<Args>(args)...));
}

// A logger whose lines begin with "[name] ".
class Logger {
 public:
  explicit Logger(std::string_view name) : prefix_(fmt::format("[{}] ", name)) {}
  template <class... Args>
  void Printf(fmt::format_string<Args...> f, Args&&... args) const {
    Line(prefix_ + fmt::format(f, std::forward<Args>(args)...));
  }

 private:
  std::string prefix_;
};

// Redirects whole lines (with their time prefix and newline) for tests;
// nullptr restores stderr. Returns the previous sink.
using Sink = std::function<void(std::string_view)>;
Sink SetSink(Sink sink);

}  // namespace nuvra::log
