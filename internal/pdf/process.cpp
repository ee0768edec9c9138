/*
 * Launches a child program joined to this process by two socket pairs, and later ends it together
 * with its process group. Start makes the pairs, lists what the child must do to its descriptors,
 * signals and group, spawns it, and hands the pid and our two socket ends to the returned object.
 * Stop gives these up in a fixed order, and the destructor runs it with no grace.
 */
#include "internal/pdf/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace nuvra::pdf {
namespace {

// Moves fd to a number >= 10 with close-on-exec, so dup2 onto 3 and 4 in
// the child never finds a source already sitting there.
int HighFd(int fd) {
  if (fd >= 10) return fd;
  // A low number such as 3 comes back as the lowest free one from 10 up. On failure the old
  // descriptor is closed as well and errno still holds fcntl's reason, so a caller only has to
  // look for a negative result.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  int saved = errno;
  ::close(fd);
  errno = saved;
  return moved;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Result<std::unique_ptr<BrowserProcess>> BrowserProcess::Start(const std::string& executable,
                                                               const std::vector<std::string>& args,
                                                               const std::string& logPath) {
  // Socket pairs rather than pipes: writes to a browser that died fail with
  // EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE in our process.
  int toChild[2], fromChild[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toChild) != 0) return Failf("socketpair: {}", std::strerror(errno));
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fromChild) != 0) {
    int e = errno;
    ::close(toChild[0]);
    ::close(toChild[1]);
    return Failf("socketpair: {}", std::strerror(e));
  }
  int fds[4] = {HighFd(toChild[0]), HighFd(toChild[1]), HighFd(fromChild[0]), HighFd(fromChild[1])};
  auto closeAll = [&] {
    for (int& fd : fds) CloseFd(fd);
  };
  for (int fd : fds) {
    if (fd < 0) {
      int e = errno;
      closeAll();
      return Failf("socketpair: {}", std::strerror(e));
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  std::string log = logPath.empty() ? "/dev/null" : logPath;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Actions run in the order added, so 1 must already be the log when 2 copies it. The dup2 copies
  // on 3 and 4 lose close-on-exec and survive into the browser, while their sources, numbered 10
  // or more, are closed by the last action.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
  posix_spawn_file_actions_adddup2(&actions, fds[3], 4);
  posix_spawn_file_actions_addclosefrom_np(&actions, 5);
  // A group of its own, so Stop reaches the browser's helper processes too.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Without this mask and the defaults below, the browser would inherit the signals we block or
  // ignore.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvStore;
  argvStore.reserve(args.size() + 1);
  argvStore.push_back(executable);
  for (const auto& a : args) argvStore.push_back(a);
  std::vector<char*> argv;
  // Pointers are taken only once argvStore is complete: a reallocation moves short strings along
  // with their characters.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While we held the child's ends, its death would not show as end-of-file on the reply socket.
  // CloseFd leaves -1 behind, so closeAll skips both afterwards.
  CloseFd(fds[0]);
  CloseFd(fds[3]);
  if (rc != 0) {
    closeAll();
    return Failf("fork/exec {}: {}", executable, std::strerror(rc));
  }
  auto p = std::unique_ptr<BrowserProcess>(new BrowserProcess());
  p->pid_ = pid;
  p->commandFd_ = fds[1];
  p->replyFd_ = fds[2];
  return p;
}

void BrowserProcess::Stop(std::chrono::milliseconds grace) {
  CloseFd(commandFd_);
  if (pid_ > 0) {
    auto until = std::chrono::steady_clock::now() + grace;
    bool reaped = false;
    while (true) {
      int st = 0;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      // An error other than EINTR, such as ECHILD, means there is no child left to wait for, so
      // the blocking wait below is skipped.
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        reaped = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Helpers may outlive the main process; the group id stays valid while
    // any member lives.
    ::kill(-pid_, SIGKILL);
    if (!reaped) {
      int st = 0;
      while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  CloseFd(replyFd_);
}

BrowserProcess::~BrowserProcess() { Stop(std::chrono::milliseconds(0)); }

}  // namespace nuvra::pdf
