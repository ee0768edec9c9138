// Runs a piece of a test as a user without privileges: root may write any
// file whatever its mode, and the tests run as root in CI. The body runs in
// a child process (as "nobody" when the tests run as root, else as the
// tests' own user) and hands back a text for the test to check.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace nuvra::testing {

inline constexpr uid_t kNobody = 65534;

inline std::string RunUnprivileged(const std::function<std::string()>& body) {
  int p[2];
  if (::pipe(p) != 0) return "<pipe failed>";
  pid_t pid = ::fork();
  if (pid < 0) return "<fork failed>";
  if (pid == 0) {
    ::close(p[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(3);
    std::string out = body();
    for (size_t done = 0; done < out.size();) {
      ssize_t n = ::write(p[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(p[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed: " + std::to_string(status) + ">";
  return out;
}

}  // namespace nuvra::testing
