// Round trip of a small call: in the registry, through the dispatcher's
// tasks, and through the stdio transport over real pipes.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

}  // namespace
