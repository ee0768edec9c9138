// A lean client for whole-process figures on the stdio bridge: it opens a
// native document and saves the text it was given back, as the page does,
// and prints the wall time from start to exit and the peer's peak resident
// size. A Python client moving the same 60 MB through its own buffers costs
// more on some machines than the work being measured; this one reads into
// memory it prepared before the clock started and sends the document back
// from where it arrived, without a copy.
// Usage: stdio_client SRC OUT [KEEP] -- PROGRAM [ARG ...]
// Output: "<seconds> <peak KiB>" on one line; exit 1 on any failure. With
// KEEP, the document as the open answered it (a JSON string) is written
// there once the clock has stopped.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>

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

// The reader's buffer: prepared (and its pages made present) before the
// clock starts, and left out of the peer's copy of this process.
struct Buffer {
  char* data = nullptr;
  size_t size = 0, used = 0, scanned = 0;
};

Buffer Prepare(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) Die("mmap");
  (void)madvise(p, size, MADV_HUGEPAGE);
  if (madvise(p, size, MADV_DONTFORK) != 0) Die("madvise");
  memset(p, 0, size);
  return {static_cast<char*>(p), size};
}

// The next line that answers call `id` (events and other lines are passed
// over); it stays in the buffer until the next call to this.
std::string_view ReadReply(int fd, Buffer& b, int id) {
  std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    char* nl = static_cast<char*>(memchr(b.data + b.scanned, '\n', b.used - b.scanned));
    if (nl) {
      std::string_view line(b.data, static_cast<size_t>(nl - b.data));
      size_t rest = b.used - line.size() - 1;
      if (line.starts_with(prefix)) {
        if (line.substr(prefix.size()).starts_with("\"error\"")) {
          fprintf(stderr, "stdio_client: call %d failed: %.300s\n", id, line.data());
          _exit(1);
        }
        return line;
      }
      memmove(b.data, nl + 1, rest);
      b.used = rest;
      b.scanned = 0;
      continue;
    }
    b.scanned = b.used;
    if (b.used == b.size) Die("reply larger than the buffer");
    ssize_t n = read(fd, b.data + b.used, b.size - b.used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Die("the peer closed its output");
    b.used += static_cast<size_t>(n);
  }
}

std::string Quoted(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  int dashes = 3;
  while (dashes < argc && strcmp(argv[dashes], "--") != 0) ++dashes;
  if (dashes > 4 || dashes + 1 >= argc) {
    fprintf(stderr, "usage: stdio_client SRC OUT [KEEP] -- PROGRAM [ARG ...]\n");
    return 2;
  }
  const char* keep = dashes == 4 ? argv[3] : nullptr;
  // One buffer per reply: the save is sent from where the opened text arrived.
  Buffer opened = Prepare(size_t{128} << 20), saved = Prepare(size_t{128} << 20);
  int toPeer[2], fromPeer[2];
  if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) Die("pipe");
  (void)fcntl(toPeer[1], F_SETPIPE_SZ, 1 << 20);
  (void)fcntl(fromPeer[0], F_SETPIPE_SZ, 1 << 20);
  std::string open = "{\"id\":1,\"method\":" + std::to_string(MethodID("DocumentService", "OpenNativeDocumentAt")) +
                     ",\"args\":[" + Quoted(argv[1]) + "]}\n";
  std::string savePrefix = "{\"id\":2,\"method\":" +
                           std::to_string(MethodID("DocumentService", "SaveNativeDocumentAt")) + ",\"args\":[" +
                           Quoted(argv[2]) + ",";
  std::string saveSuffix = "]}\n";

  double start = Now();
  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    dup2(toPeer[0], 0);
    dup2(fromPeer[1], 1);
    execv(argv[dashes + 1], argv + dashes + 1);
    _exit(127);
  }
  close(toPeer[0]);
  close(fromPeer[1]);

  iovec openLine{open.data(), open.size()};
  WriteAll(toPeer[1], &openLine, 1);
  std::string_view reply = ReadReply(fromPeer[0], opened, 1);
  // The page sends back the document text it was given: spliced, not re-encoded.
  constexpr std::string_view kKey = ",\"document\":";
  size_t at = reply.find(kKey);
  size_t end = reply.rfind("}}");
  if (at == std::string_view::npos || end == std::string_view::npos || end < at) Die("no document in the reply");
  at += kKey.size();
  iovec save[3] = {{savePrefix.data(), savePrefix.size()},
                   {const_cast<char*>(reply.data() + at), end - at},
                   {saveSuffix.data(), saveSuffix.size()}};
  size_t rest = opened.used - reply.size() - 1;
  memcpy(saved.data, reply.data() + reply.size() + 1, rest);
  saved.used = rest;
  WriteAll(toPeer[1], save, 3);
  (void)ReadReply(fromPeer[0], saved, 2);
  close(toPeer[1]);
  while (read(fromPeer[0], saved.data, saved.size) > 0) {
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) Die("wait");
  double elapsed = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = 0;
    Die("the peer did not exit cleanly");
  }
  if (keep) {
    FILE* f = fopen(keep, "wb");
    if (!f || fwrite(reply.data() + at, 1, end - at, f) != end - at || fclose(f) != 0) Die("keep");
  }
  printf("%.4f %ld\n", elapsed, usage.ru_maxrss);
  return 0;
}
