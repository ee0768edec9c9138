/*
 * Starts children with posix_spawn and follows each one started through Process::Start on a
 * detached thread until its outcome is recorded. The handle and that wait task share one State,
 * while the context's callback refers to it weakly. The state's mutex covers the output, the
 * outcome and the reaped flag, and signalling takes it too, so a signal and the reaping cannot
 * overlap. The task publishes the result by setting done, wakes the waiters and then runs the
 * callbacks unlocked. StartDetached uses the same spawn helpers but keeps no state.
 */
#include "internal/platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/text.h"

extern char** environ;

namespace nuvra::platform::process {

// Lives until both the handle and the wait task have let go. pid, ctx, limit and
// killGroupAfterExit are set before the task starts and stay fixed; output, flags, result and
// callbacks change under mu.
struct Process::State {
  std::mutex mu;
  std::condition_variable cv;
  pid_t pid = -1;
  Context ctx = Context::Background();
  ContextSubscription sub;
  // Set when the context's end finds the child unreaped; makes the wait task report the context's
  // error in place of "signal: killed".
  bool killedByContext = false;
  bool reaped = false;  // the id may be reused from here on
  bool done = false;    // reaped and output complete
  Status result;
  std::optional<int> exitCode;
  size_t limit = 0;
  std::string out, err, combined;
  bool truncated = false;
  std::vector<std::function<void(const Status&)>> callbacks;
  bool killGroupAfterExit = false;

  // The caller holds mu, which keeps pid valid between the check and the kill. A negative id
  // addresses the group; if that fails the child alone is tried, and the error reported is that of
  // the second call.
  Status SignalLocked(int sig) {
    if (reaped) return Fail(Error("os: process already finished"));
    if (::kill(-pid, sig) != 0 && ::kill(pid, sig) != 0) return Fail(Error(fmt::format("os: {}", fs::ErrnoText(errno))));
    return Ok();
  }
  // Keeps the first `limit` bytes. With a limit of 1000 and 900 held, a chunk of 300 adds 100 and
  // sets truncated; a chunk of exactly 100 fits and leaves it unset. The caller holds mu.
  void Append(std::string& into, const char* data, size_t n) {
    size_t room = into.size() < limit ? limit - into.size() : 0;
    if (n > room) truncated = true;
    into.append(data, std::min(n, room));
  }
};

namespace {

using State = Process::State;

// The regular-file test is needed because X_OK also succeeds on folders that may be entered. stat
// follows links, so a link to a program counts.
bool IsExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string SignalName(int sig) {
  const char* d = ::sigdescr_np(sig);
  return d ? text::ToLower(d) : fmt::format("signal {}", sig);
}

// Drains the pipes, reaps the child, records the outcome and runs the
// callbacks. Holds the state alive for as long as the child may run.
void WaitTask(std::shared_ptr<State> s, int outFd, int errFd) {
  char buf[65536];
  // poll ignores negative descriptors, so a stream that is not captured (-1) or has already ended
  // takes no further part. With both negative the loop is over.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read then
      // returns 0 and closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // End of file comes when the last holder of the write end closes it. That may be a helper
      // which inherited the stream, so the task can stay here after the child itself has exited.
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      // Locked per chunk, so Stdout and the others can read between chunks; both appends share one
      // lock to keep the combined text in step.
      std::lock_guard lk(s->mu);
      s->Append(i == 0 ? s->out : s->err, buf, static_cast<size_t>(n));
      s->Append(s->combined, buf, static_cast<size_t>(n));
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);

  // Wait without reaping, so the id stays ours while Signal may still use it.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(s->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  // The unreaped leader keeps the group id ours.
  if (s->killGroupAfterExit) ::kill(-s->pid, SIGKILL);
  std::vector<std::function<void(const Status&)>> run;
  Status result;
  {
    // Reaping and setting reaped happen under one lock, so SignalLocked sees either an id still
    // held or the flag. The child has already exited, so waitpid does not keep the lock for long.
    std::lock_guard lk(s->mu);
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(s->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    s->reaped = true;
    if (got < 0) {
      s->result = Fail(Error(fmt::format("wait: {}", fs::ErrnoText(errno))));
    } else if (WIFEXITED(status)) {
      // Exit status 0 leaves result at its initial Ok.
      s->exitCode = WEXITSTATUS(status);
      if (*s->exitCode != 0) s->result = Fail(Errorf("exit status {}", *s->exitCode));
    } else if (WIFSIGNALED(status)) {
      s->result = Fail(Error("signal: " + SignalName(WTERMSIG(status))));
    }
    // Replaces failures only: a child that managed to exit with 0 although the context ended still
    // counts as a success.
    if (!s->result && s->killedByContext) {
      if (auto e = s->ctx.Err(); !e) s->result = Fail(e.error());
    }
    s->done = true;
    result = s->result;
    // Taken in the same locked step that sets done. OnExit therefore either queues its function
    // before this swap or sees done and runs it itself, so none is lost or run twice.
    run.swap(s->callbacks);
  }
  s->cv.notify_all();
  // mu is released by now; the context's callback locks it too.
  s->sub.Reset();
  // Run unlocked, so a callback may call Wait, Stdout or Signal on the same process without
  // deadlock.
  for (auto& fn : run) fn(result);
}

// The child's signals: none blocked, the ones a shell resets at their default.
void ResetSignals(posix_spawnattr_t& attr) {
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // exec keeps an ignored signal ignored, so if we ignore SIGPIPE the child would too without
  // this. The attributes take effect only with the SETSIGMASK and SETSIGDEF flags, which the
  // callers set.
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
}

// The program name and arguments, and the environment when the command has
// one, as the NULL-ended arrays posix_spawn takes; they point into `command`.
struct SpawnArrays {
  std::string program;
  std::vector<char*> argv, envp;
  // argv[0] is the name as the caller wrote it, such as "python3", while the resolved path goes to
  // posix_spawn separately. The strings in `command` must not change or move while the arrays are
  // in use.
  explicit SpawnArrays(Command& command) : program(command.path) {
    argv.push_back(program.data());
    for (auto& a : command.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A present but empty list still yields a NULL-ended array, and so an empty environment; an
    // absent one passes on environ.
    if (command.env) {
      for (auto& e : *command.env) envp.push_back(e.data());
      envp.push_back(nullptr);
    }
  }
  char** Environment(const Command& command) { return command.env ? envp.data() : environ; }
};

}  // namespace

Result<std::string> LookPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  return LookPath(name, path ? path : "");
}

Result<std::string> LookPath(std::string_view name, std::string_view searchPath) {
  auto notFound = [&] {
    return Fail(Error(fmt::format("exec: {}: executable file not found in $PATH", text::Quote(name))));
  };
  if (name.empty()) return notFound();
  if (name.find('/') != std::string_view::npos) {
    std::string p(name);
    if (IsExecutable(p)) return p;
    return Fail(Error(fmt::format("exec: {}: not an executable file", text::Quote(name))));
  }
  for (auto dir : text::Split(searchPath, ":")) {
    // A relative entry would run whatever sits in the current folder.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = fs::Join(dir, name);
    if (IsExecutable(candidate)) return candidate;
  }
  return notFound();
}

Result<Process> Process::Start(const Context& ctx, Command command) {
  NUVRA_CHECK(ctx.Err());
  std::string path = command.path;
  if (path.find('/') == std::string::npos) {
    // Searches our own PATH, even when command.env sets another for the child.
    NUVRA_TRY(path, LookPath(command.path));
  }

  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // Copies of every descriptor the child gets, numbered above all the
  // targets, so no dup2 in the child overwrites a source not yet moved.
  std::vector<int> sources;
  // Captures by reference, so it closes whatever is open at the moment of the call and skips the
  // -1 entries.
  auto closeAll = [&] {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      if (fd >= 0) ::close(fd);
    for (int fd : sources)
      if (fd >= 0) ::close(fd);
  };
  if ((command.stdoutFd < 0 && ::pipe2(outPipe, O_CLOEXEC) != 0) ||
      (command.stderrFd < 0 && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
    // Saved before closeAll, whose close calls may overwrite errno.
    int e = errno;
    closeAll();
    return Fail(Error(fmt::format("pipe: {}", fs::ErrnoText(e))));
  }
  // With two extra descriptors the child's targets are 1 to 4 and firstFree is 5; the copies then
  // start at 10. From eight extras on, firstFree itself is the lower bound.
  const int firstFree = 3 + static_cast<int>(command.extraFds.size());
  std::vector<int> wanted = {command.stdoutFd >= 0 ? command.stdoutFd : outPipe[1],
                             command.stderrFd >= 0 ? command.stderrFd : errPipe[1]};
  wanted.insert(wanted.end(), command.extraFds.begin(), command.extraFds.end());
  for (int fd : wanted) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, std::max(firstFree, 10));
    if (copy < 0) {
      int e = errno;
      closeAll();
      return Fail(Error(fmt::format("dup: {}", fs::ErrnoText(e))));
    }
    sources.push_back(copy);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // sources[0] becomes 1, sources[1] becomes 2 and the first extra becomes 3. dup2 leaves the
  // targets without close-on-exec, so they survive the exec.
  for (size_t i = 0; i < sources.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, sources[i], static_cast<int>(i) + 1);
  // Must follow the dup2 actions, as it also closes the source copies in the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);
  // Takes effect before the exec, so a relative program path containing "/" is resolved from dir.
  if (!command.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  ResetSignals(attr);
  // Group 0 means a new group named after the child's own id, which is what lets kill(-pid) reach
  // it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  SpawnArrays arrays(command);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, arrays.argv.data(), arrays.Environment(command));
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    closeAll();
    return Fail(fs::PathError("exec", path, rc));
  }
  // Our write ends and their copies have to go, or the wait task would never see end of file on
  // the pipes.
  if (outPipe[1] >= 0) ::close(outPipe[1]);
  if (errPipe[1] >= 0) ::close(errPipe[1]);
  for (int fd : sources) ::close(fd);

  auto s = std::make_shared<State>();
  s->pid = pid;
  s->ctx = ctx;
  s->limit = command.outputLimit;
  s->killGroupAfterExit = command.killGroupAfterExit;
  // Registered before the wait task starts, so the task's Reset comes after.
  s->sub = ctx.OnDone([weak = std::weak_ptr<State>(s)] {
    // A weak reference, because the state owns the subscription and a strong one would form a
    // cycle.
    auto st = weak.lock();
    if (!st) return;
    std::lock_guard lk(st->mu);
    if (st->reaped) return;
    st->killedByContext = true;
    (void)st->SignalLocked(SIGKILL);
  });
  std::thread(WaitTask, s, outPipe[0], errPipe[0]).detach();
  return Process(std::move(s));
}

Status StartDetached(Command command) {
  std::string path = command.path;
  if (path.find('/') == std::string::npos) {
    NUVRA_TRY(path, LookPath(command.path));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!command.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  ResetSignals(attr);
  // A new session has no controlling terminal and a group of its own, so signals sent to our group
  // or terminal pass it by.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  SpawnArrays arrays(command);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, arrays.argv.data(), arrays.Environment(command));
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Fail(fs::PathError("exec", path, rc));
  return Ok();
}

Process::~Process() {
  // A moved-from handle has no state and kills nothing. For a finished child the kill merely
  // fails, which is ignored.
  if (state_) (void)Kill();
}

Process::Process(Process&& o) noexcept = default;

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    if (state_) (void)Kill();
    state_ = std::move(o.state_);
  }
  return *this;
}

pid_t Process::Pid() const { return state_->pid; }

Status Process::Signal(int sig) const {
  std::lock_guard lk(state_->mu);
  return state_->SignalLocked(sig);
}

Status Process::Kill() const { return Signal(SIGKILL); }

Status Process::Wait() const {
  std::unique_lock lk(state_->mu);
  // done is checked before sleeping, so a call after the end returns at once.
  state_->cv.wait(lk, [&] { return state_->done; });
  return state_->result;
}

bool Process::WaitFor(std::chrono::nanoseconds timeout) const {
  std::unique_lock lk(state_->mu);
  return state_->cv.wait_for(lk, timeout, [&] { return state_->done; });
}

void Process::OnExit(std::function<void(const Status&)> fn) const {
  std::unique_lock lk(state_->mu);
  if (!state_->done) {
    state_->callbacks.push_back(std::move(fn));
    return;
  }
  Status r = state_->result;
  // Unlocked first, so fn may use this process.
  lk.unlock();
  fn(r);
}

bool Process::Exited() const {
  std::lock_guard lk(state_->mu);
  return state_->done;
}

std::string Process::Stdout() const {
  std::lock_guard lk(state_->mu);
  return state_->out;
}

std::string Process::Stderr() const {
  std::lock_guard lk(state_->mu);
  return state_->err;
}

std::string Process::Combined() const {
  std::lock_guard lk(state_->mu);
  return state_->combined;
}

bool Process::Truncated() const {
  std::lock_guard lk(state_->mu);
  return state_->truncated;
}

Output Run(const Context& ctx, Command command) {
  Output out;
  auto p = Process::Start(ctx, std::move(command));
  if (!p) {
    out.status = Fail(std::move(p).error());
    return out;
  }
  // Must precede the reads below: the output is complete only once Wait returns.
  out.status = p->Wait();
  out.standardOutput = p->Stdout();
  out.standardError = p->Stderr();
  out.combined = p->Combined();
  out.truncated = p->Truncated();
  return out;
}

}  // namespace nuvra::platform::process
