#include "nuvra-shared/base/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace nuvra::log {

namespace {
std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}
Sink& CurrentSink() {
  static Sink sink;
  return sink;
}
}  // namespace

void Line(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = stamp;
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lk(Mu());
  if (auto& s = CurrentSink()) {
    s(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

Sink SetSink(Sink sink) {
  std::lock_guard lk(Mu());
  Sink old = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return old;
}

}  // namespace nuvra::log
