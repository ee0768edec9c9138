// A small posix_spawn launcher for the PDF engine only: the browser runs in a
// process group of its own and talks to us over two extra descriptors (its fd 3
// reads our commands, its fd 4 carries its answers). The general process
// layer of internal/platform/process will replace this.
// A BrowserProcess is owned by one task.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "nuvra-shared/base/error.h"

namespace nuvra::pdf {

class BrowserProcess {
 public:
  BrowserProcess() = default;
  BrowserProcess(const BrowserProcess&) = delete;
  BrowserProcess& operator=(const BrowserProcess&) = delete;
  // Kills the whole group and reaps the child when still running.
  ~BrowserProcess();

  // Starts `executable` with `args` (argv[0] excluded), stdin from /dev/null
  // and stdout/stderr appended to `logPath` (blank: /dev/null).
  static Result<std::unique_ptr<BrowserProcess>> Start(const std::string& executable,
                                                        const std::vector<std::string>& args,
                                                        const std::string& logPath);

  int CommandFd() const { return commandFd_; }  // we write, the child reads (its fd 3)
  int ReplyFd() const { return replyFd_; }      // the child writes (its fd 4), we read
  pid_t Pid() const { return pid_; }

  // Waits up to `grace` for the child to exit by itself, then kills its whole
  // process group (helpers included) and reaps it. Idempotent.
  void Stop(std::chrono::milliseconds grace);

 private:
  pid_t pid_ = -1;
  int commandFd_ = -1;
  int replyFd_ = -1;
};

}  // namespace nuvra::pdf
