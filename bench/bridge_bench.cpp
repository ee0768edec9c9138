// Round trip of a small call: in the registry, through the dispatcher's
// tasks, and through the stdio transport over real pipes. Then one long
// line of 1 to 16 MB through the transport, beside the same line through a
// bare pipe read up to its newline in the same process: the transport's
// cost must grow in proportion to the line (Complexity oN).
// Figures, 2026-12-16, commit f814d6c, taskset -c 2,3, nothing else
// running, the service's allocator settings (below), median of 5,
// 1/2/4/8/16 MB:
//   stdio transport  0.64, 1.18, 2.21, 5.34, 10.1 ms
//   bare pipe        0.44, 0.89, 2.32, 3.52, 5.86 ms
// Every step within 20% of proportional. (Before, with large buffers in
// mappings of their own handed back after each call, every long line paid
// 15 to 40 ms of fresh pages.)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>

#include "internal/bridge/dispatcher.h"
#include "internal/bridge/stdio_transport.h"

namespace {

using namespace nuvra;
using namespace nuvra::bridge;

void Bind(Registry& r) {
  r.Service("Bench").Method("Echo", [](std::string s) { return s; });
}

void BM_RegistryInvoke(benchmark::State& state) {
  Registry r;
  Bind(r);
  uint32_t id = MethodID("Bench", "Echo");
  for (auto _ : state) {
    auto reply = r.Invoke(id, json::Value::array({"hola"}));
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_RegistryInvoke);

void BM_DispatcherRoundTrip(benchmark::State& state) {
  Registry r;
  Bind(r);
  Dispatcher d(r);
  uint32_t id = MethodID("Bench", "Echo");
  for (auto _ : state) {
    std::promise<Reply> p;
    auto f = p.get_future();
    d.Call(id, json::Value::array({"hola"}), [&](Reply reply) { p.set_value(std::move(reply)); });
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(BM_DispatcherRoundTrip)->UseRealTime();

void BM_StdioRoundTrip(benchmark::State& state) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  Registry r;
  Bind(r);
  StdioTransport t(r, in[0], out[1]);
  auto server = std::async(std::launch::async, [&] { return t.Run(); });
  std::string request = "{\"id\":1,\"method\":" + std::to_string(MethodID("Bench", "Echo")) + ",\"args\":[\"hola\"]}\n";
  std::string buffer;
  char chunk[4096];
  for (auto _ : state) {
    if (write(in[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) break;
    while (buffer.find('\n') == std::string::npos) {
      ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    buffer.erase(0, buffer.find('\n') + 1);
  }
  close(in[1]);
  server.get();
  close(in[0]);
  close(out[0]);
  close(out[1]);
}
BENCHMARK(BM_StdioRoundTrip)->UseRealTime();

constexpr size_t kMB = 1 << 20;

// Writes `line` to `fd` from another thread while the caller reads.
std::future<bool> WriteAll(int fd, const std::string& line) {
  return std::async(std::launch::async, [fd, &line] {
    for (size_t at = 0; at < line.size();) {
      ssize_t n = write(fd, line.data() + at, line.size() - at);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  });
}

// Reads from `fd` up to a newline; false at the end.
bool ReadLine(int fd, std::string& buffer) {
  char chunk[65536];
  buffer.clear();
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    if (std::memchr(chunk, '\n', static_cast<size_t>(n))) return true;
  }
}

// Each iteration writes `line` to `to` and reads one line back from `from`.
void SendLines(benchmark::State& state, int to, int from, const std::string& line, const char* what) {
  std::string got;
  for (auto _ : state) {
    auto sent = WriteAll(to, line);
    if (!ReadLine(from, got) || !sent.get()) {
      state.SkipWithError(what);
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
  state.SetComplexityN(state.range(0));
}

// A call whose line carries a field of state.range(0) MB that it ignores.
// Run with the stdio service's allocator settings (main.cpp), as fresh
// small pages dominate otherwise:
//   GLIBC_TUNABLES=glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=268435456:glibc.malloc.top_pad=2097152:glibc.malloc.tcache_count=0
void BM_StdioLongLine(benchmark::State& state) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  Registry r;
  Bind(r);
  StdioTransport t(r, in[0], out[1]);
  auto server = std::async(std::launch::async, [&] { return t.Run(); });
  const std::string line = "{\"id\":1,\"method\":" + std::to_string(MethodID("Bench", "Echo")) +
                           ",\"args\":[\"hola\"],\"pad\":\"" +
                           std::string(static_cast<size_t>(state.range(0)) * kMB, 'x') + "\"}\n";
  SendLines(state, in[1], out[0], line, "transport");
  close(in[1]);
  server.get();
  close(in[0]);
  close(out[0]);
  close(out[1]);
}
BENCHMARK(BM_StdioLongLine)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Complexity(benchmark::oN);

// The peer: the same line through a bare pipe, read up to its newline.
void BM_BarePipeLongLine(benchmark::State& state) {
  int p[2];
  if (pipe(p) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  const std::string line = std::string(static_cast<size_t>(state.range(0)) * kMB, 'x') + "\n";
  SendLines(state, p[1], p[0], line, "pipe");
  close(p[0]);
  close(p[1]);
}
BENCHMARK(BM_BarePipeLongLine)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace
