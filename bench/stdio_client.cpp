// The one client of the whole-process figures (bench/bridge_stdio_compare.py):
// it starts a program, does one job with it, waits for its end and prints
// "<seconds> <peak KiB>" (wall time from just before the start to the exit,
// the program's peak resident size). Ours and every peer go through it, so
// both sides pay the same start and the same wait. Nothing is done before
// the clock: request files are read, and buffers grow, while it runs.
//   stdio_client run -- PROGRAM [ARG ...]
//       a peer that does its work alone
//   stdio_client call REQUEST REPLY ANSWER -- PROGRAM [ARG ...]
//       sends the one call line of the file REQUEST, answers a file dialog
//       with the path ANSWER, keeps the reply line in the file REPLY
//   stdio_client opensave SRC OUT KEEP -- PROGRAM [ARG ...]
//       opens the native document SRC and saves the document text it was
//       given back to OUT, as the page does; KEEP receives that text
// The program is started before this client holds any memory: Linux counts
// a parent's resident size at the start into the child's peak. Exit 1 on
// any failure, an error reply included.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>

extern char** environ;

namespace {

uint32_t MethodID(std::string_view service, std::string_view method) {
  std::string name = "Nuvra/internal/bridge." + std::string(service) + "." + std::string(method);
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

[[noreturn]] void Die(const char* what) {
  fprintf(stderr, "stdio_client: %s: %s\n", what, errno ? strerror(errno) : "failed");
  _exit(1);
}

void WriteAll(int fd, iovec* v, int count) {
  while (count > 0) {
    ssize_t n = writev(fd, v, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("write");
    for (auto done = static_cast<size_t>(n); done > 0;) {
      size_t take = done < v->iov_len ? done : v->iov_len;
      v->iov_base = static_cast<char*>(v->iov_base) + take;
      v->iov_len -= take;
      done -= take;
      if (v->iov_len == 0) ++v, --count;
    }
    while (count > 0 && v->iov_len == 0) ++v, --count;
  }
}

void WriteString(int fd, std::string_view s) {
  iovec v{const_cast<char*>(s.data()), s.size()};
  WriteAll(fd, &v, 1);
}

std::string ReadFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die(path);
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Die(path);
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

void KeepFile(const char* path, std::string_view data) {
  FILE* f = fopen(path, "wb");
  if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) Die(path);
}

std::string Quoted(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Lines from the program, in one buffer the reads fill (never cleared
// beforehand). A line stays where it is until the reader is gone, so a
// reply can be sent back from where it arrived.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd) {}
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  ~Lines() {
    if (buf_) munmap(buf_, size_);
  }
  // The next line (without its newline).
  std::string_view Next() {
    for (;;) {
      if (char* nl = static_cast<char*>(memchr(buf_ + scanned_, '\n', used_ - scanned_))) {
        std::string_view line(buf_ + start_, static_cast<size_t>(nl - buf_) - start_);
        start_ = scanned_ = static_cast<size_t>(nl - buf_) + 1;
        return line;
      }
      scanned_ = used_;
      if (size_ == 0) {
        // Room for the whole exchange at once, so a line never moves; the
        // pages cost nothing until a read fills them. They come as huge
        // pages where the system allows it: a fresh small page costs this
        // side a fault each, and tens of megabytes of them would be timed
        // as the program's (its replies wait in the pipe meanwhile).
        size_ = size_t{1} << 30;
        void* room = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED) Die("memory");
        (void)madvise(room, size_, MADV_HUGEPAGE);
        buf_ = static_cast<char*>(room);
      }
      if (used_ == size_) Die("the replies pass 1 GiB");
      ssize_t n;
      do n = read(fd_, buf_ + used_, size_ - used_);
      while (n < 0 && errno == EINTR);
      if (n <= 0) Die("the program closed its output");
      used_ += static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  char* buf_ = nullptr;
  size_t size_ = 0, used_ = 0, start_ = 0, scanned_ = 0;
};

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;  // its standard input and output, from this side
};

Child Start(char** argv, bool talk) {
  Child c;
  int toChild[2], fromChild[2];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (talk) {
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) Die("pipe");
    (void)fcntl(toChild[1], F_SETPIPE_SZ, 1 << 20);
    (void)fcntl(fromChild[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  int rc = posix_spawn(&c.pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    Die(argv[0]);
  }
  if (talk) {
    close(toChild[0]);
    close(fromChild[1]);
    c.in = toChild[1];
    c.out = fromChild[0];
  }
  return c;
}

// The reply to call `id`; a dialog on the way is answered with `answer`.
std::string_view ReplyTo(Child& c, Lines& lines, int id, std::string_view answer) {
  std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    std::string_view line = lines.Next();
    if (line.starts_with(prefix)) {
      if (line.substr(prefix.size()).starts_with("\"error\"")) {
        fprintf(stderr, "stdio_client: call %d failed: %.300s\n", id, line.data());
        _exit(1);
      }
      return line;
    }
    size_t at = line.find("\"dialog\":");
    if (!line.starts_with("{\"id\":") && at != std::string_view::npos) {
      long dialog = strtol(line.data() + at + 9, nullptr, 10);
      WriteString(c.in, "{\"dialog\":" + std::to_string(dialog) + ",\"path\":" + Quoted(answer) + "}\n");
    }
  }
}

void Finish(Child& c, double start) {
  if (c.in >= 0) close(c.in);
  if (c.out >= 0) {
    char sink[1 << 16];
    while (read(c.out, sink, sizeof sink) > 0) {
    }
  }
  int status = 0;
  rusage usage{};
  if (wait4(c.pid, &status, 0, &usage) != c.pid) Die("wait");
  double elapsed = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = 0;
    Die("the program did not exit cleanly");
  }
  printf("%.4f %ld\n", elapsed, usage.ru_maxrss);
}

}  // namespace

int main(int argc, char** argv) {
  int dashes = 1;
  while (dashes < argc && strcmp(argv[dashes], "--") != 0) ++dashes;
  std::string_view mode = argc > 1 ? argv[1] : "";
  int want = mode == "run" ? 2 : mode == "call" || mode == "opensave" ? 5 : -1;
  if (dashes != want || dashes + 1 >= argc) {
    fprintf(stderr,
            "usage: stdio_client run -- PROGRAM ...\n"
            "       stdio_client call REQUEST REPLY ANSWER -- PROGRAM ...\n"
            "       stdio_client opensave SRC OUT KEEP -- PROGRAM ...\n");
    return 2;
  }
  char** program = argv + dashes + 1;
  double start = Now();
  Child c = Start(program, mode != "run");
  if (mode == "call") {
    std::string request = ReadFile(argv[2]);
    if (!request.ends_with('\n')) request += '\n';
    WriteString(c.in, request);
    Lines lines(c.out);
    std::string reply(ReplyTo(c, lines, 1, argv[4]));
    Finish(c, start);
    KeepFile(argv[3], reply);
  } else if (mode == "opensave") {
    std::string open = "{\"id\":1,\"method\":" + std::to_string(MethodID("DocumentService", "OpenNativeDocumentAt")) +
                       ",\"args\":[" + Quoted(argv[2]) + "]}\n";
    WriteString(c.in, open);
    Lines lines(c.out);
    std::string_view reply = ReplyTo(c, lines, 1, "");
    // The page sends back the document text it was given: spliced, not
    // re-encoded, from where it arrived.
    constexpr std::string_view kKey = ",\"document\":";
    size_t at = reply.find(kKey);
    size_t end = reply.rfind("}}");
    if (at == std::string_view::npos || end == std::string_view::npos || end < at) Die("no document in the reply");
    at += kKey.size();
    std::string_view document = reply.substr(at, end - at);
    std::string prefix = "{\"id\":2,\"method\":" + std::to_string(MethodID("DocumentService", "SaveNativeDocumentAt")) +
                         ",\"args\":[" + Quoted(argv[3]) + ",";
    std::string suffix = "]}\n";
    iovec save[3] = {{prefix.data(), prefix.size()},
                     {const_cast<char*>(document.data()), document.size()},
                     {suffix.data(), suffix.size()}};
    WriteAll(c.in, save, 3);
    (void)ReplyTo(c, lines, 2, "");
    Finish(c, start);
    KeepFile(argv[4], document);
  } else {
    Finish(c, start);
  }
  return 0;
}
