// Whether a process has ended, for tests that check a child was stopped.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace nuvra::testing {

// A process's stat line, or "" once it is gone: reading the file of a
// process reaped after the open fails (ESRCH), which a stream would throw.
inline std::string ReadProcessStat(pid_t pid) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Gone, or a zombie waiting for whoever adopted it; waits up to 30 s, for a
// loaded machine.
inline bool ProcessGone(pid_t pid) {
  for (int i = 0; i < 3000; ++i) {
    std::string stat = ReadProcessStat(pid);
    if (stat.empty()) return true;
    auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace nuvra::testing
