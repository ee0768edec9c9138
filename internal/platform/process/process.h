// Child processes on posix_spawn: search-path lookup, a start bound to a
// Context (the child is killed when the context ends), a wait task of its own
// per child, signals, and captured output with a byte cap.
//
// A child starts with standard input empty, its output where the command
// says, the extra descriptors it is given as 3, 4, … and nothing else: every
// other descriptor of ours is closed in it, whatever its close-on-exec flag.
//
// Each child leads a process group of its own; Signal, Kill and the context
// reach the whole group, so a program's own children go with it. The wait
// task drains the captured pipes, then reaps the child; a signal therefore
// never reaches a recycled process id. All operations are thread-safe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/base/context.h"
#include "nuvra-shared/base/error.h"

namespace nuvra::platform::process {

// The executable for `name`: a name with a "/" is checked as it is, any other
// is searched in the folders of `searchPath` (default: $PATH; empty and
// relative entries are skipped). Fails with
// `exec: "name": executable file not found in $PATH`.
Result<std::string> LookPath(std::string_view name);
Result<std::string> LookPath(std::string_view name, std::string_view searchPath);

struct Command {
  std::string path;               // executable; a bare name is looked up with LookPath
  std::vector<std::string> args;  // after the program name
  std::string dir;                // working folder; empty: ours
  std::optional<std::vector<std::string>> env;  // "KEY=value" entries; absent: our own environment
  // Where standard output and error go: -1 captures them in memory; any other
  // descriptor (a log file, say) receives them directly. The caller keeps its
  // descriptors and may close them once Start returned. Standard input is
  // always empty (/dev/null).
  int stdoutFd = -1;
  int stderrFd = -1;
  // Descriptors the child receives as 3, 4, … in this order (a pipe or a
  // socket to talk over, say). The caller keeps and closes its own.
  std::vector<int> extraFds;
  // Once the child has exited, kill what is left of its process group (the
  // helpers it started), before the wait task reaps it.
  bool killGroupAfterExit = false;
  // Bytes kept of each captured text (and of the combined one); the child's
  // further output is read and dropped, so it never blocks on a full pipe.
  size_t outputLimit = 1 << 20;
};

class Process {
 public:
  // Starts the child. An ended context fails at once with its error; a
  // failed start reads like "exec /usr/bin/x: permission denied".
  static Result<Process> Start(const Context& ctx, Command command);

  // Dropping the last handle of a running child kills it; its wait task
  // still reaps it and runs the exit callbacks.
  ~Process();
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;

  pid_t Pid() const;

  // Sends `sig` to the child's process group; fails with
  // "os: process already finished" once the child was reaped.
  Status Signal(int sig) const;
  Status Kill() const;  // SIGKILL; does not wait

  // Blocks until the child ended and its captured output is complete.
  // Ok for exit status 0; else "exit status 3" or "signal: killed"; a child
  // killed because its context ended gives that context's error.
  Status Wait() const;
  // Wait bounded by `timeout`; true when the child had ended by then.
  bool WaitFor(std::chrono::nanoseconds timeout) const;
  // Runs fn(Wait's result) once on the wait task when the child has ended, or
  // at once on this thread when it already had. Keep fn short.
  void OnExit(std::function<void(const Status&)> fn) const;
  bool Exited() const;

  // Captured output so far (complete after Wait): each stream alone, and
  // both interleaved in arrival order.
  std::string Stdout() const;
  std::string Stderr() const;
  std::string Combined() const;
  // Whether any captured text hit outputLimit.
  bool Truncated() const;

  struct State;

 private:
  explicit Process(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// What Run collected.
struct Output {
  Status status;  // the start failure, or Wait's result
  std::string standardOutput;
  std::string standardError;
  std::string combined;
  bool truncated = false;
};

// Starts the command detached: in a session of its own, with standard input,
// output and error on /dev/null and no other descriptor of ours, and lets it
// go: no handle, no context, nothing of ours waits for it or kills it. For a
// program that must outlive us (a restart); only path, args, dir and env
// of the command are used.
Status StartDetached(Command command);

// Starts the command, waits for it and returns its output (captured streams
// only; descriptors given in the command receive theirs directly).
Output Run(const Context& ctx, Command command);

}  // namespace nuvra::platform::process
