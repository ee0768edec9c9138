// The open-file queue: paths the system hands the program wait until the
// page asks for them, then arrive as "nuvra:open-file", each path at most
// once per two seconds. Safe for concurrent calls.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal/bridge/app.h"
#include "nuvra-shared/base/clock.h"

namespace nuvra::bridge {

class FileOpenQueue {
 public:
  // `app` (may be null) receives the deliveries; `clock` times them.
  FileOpenQueue(App* app, const Clock& clock) : app_(app), clock_(clock) {}

  // One path from the system; `workingDirectory` resolves a relative one
  // (blank: the process's folder).
  void Queue(const std::string& path, const std::string& workingDirectory);
  // The page listens now: the waiting paths, handed over once.
  std::vector<std::string> Start();

 private:
  App* app_;
  const Clock& clock_;
  std::mutex mu_;
  bool ready_ = false;
  std::vector<std::string> pending_;
  std::map<std::string, TimePoint> recent_;
};

// The path the queue would hold for `path` handed over from `workingDirectory`
// (blank: the process's folder), or empty when it is dropped.
std::string NormaliseAssociatedPath(const std::string& path, const std::string& workingDirectory);

}  // namespace nuvra::bridge
