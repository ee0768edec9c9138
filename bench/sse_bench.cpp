// The stream path: loopback server -> HTTP client -> SSE reader -> sink.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "internal/ai/provider/openaicompat/sse.h"
#include "internal/platform/http/client.h"
#include "internal/testing/loopback_server.h"

namespace {

using namespace nuvra;

// Repeats one whole event, closed by its blank line, until the size is reached, so the body ends
// on an event boundary and runs over by less than one event.
std::string SSEBody(size_t bytes) {
  std::string line = R"(data: {"choices":[{"delta":{"content":"lorem ipsum dolor sit amet, consectetur "}}]})" "\n\n";
  std::string body;
  while (body.size() < bytes) body += line;
  return body;
}

void BM_ReadSSEInMemory(benchmark::State& state) {
  std::string body = SSEBody(8 << 20);
  for (auto _ : state) {
    platform::http::StringReader r(body);
    size_t n = 0;
    auto res = ai::provider::openaicompat::ReadSSE(r, "p", "m", [&](const ai::port::StreamChunk& c) -> Status {
      n += c.content.size();
      return Ok();
    });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadSSEInMemory)->Unit(benchmark::kMillisecond);

void BM_StreamOverLoopback(benchmark::State& state) {
  std::string body = SSEBody(8 << 20);
  testing::LoopbackServer srv;
  // The handler refers to body, which is declared before the server and so outlives it.
  srv.server().Get("/sse", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "text/event-stream");
  });
  srv.Start();
  platform::http::Client client;
  for (auto _ : state) {
    auto res = client.Get(Context::Background(), srv.Url("/sse"));
    auto out = ai::provider::openaicompat::ReadSSE((*res)->Body(), "p", "m", nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_StreamOverLoopback)->Unit(benchmark::kMillisecond);

// Time from the server writing one delta to the sink receiving it.
void BM_DeltaLatency(benchmark::State& state) {
  testing::LoopbackServer srv;
  std::atomic<int64_t> sentAt{0};
  std::atomic<bool> go{false}, received{true};
  srv.server().Get("/sse", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
      // One newline, not the two that end an event: the client counts lines, and a blank one would
      // be taken for a delta with no send time of its own.
      std::string line = R"(data: {"choices":[{"delta":{"content":"x"}}]})" "\n";
      while (!srv.Stopping() && go) {
        if (!received) continue;
        // Cleared before the stamp and the write. Done after the write, it could wipe out the
        // client's answer, and both sides would wait on each other.
        received = false;
        sentAt = std::chrono::steady_clock::now().time_since_epoch().count();
        if (!sink.write(line.data(), line.size())) break;
      }
      sink.done();
      return true;
    });
  });
  srv.Start();
  // Set before the request, as the provider ends the stream at once while go is false.
  go = true;
  platform::http::Client client;
  auto res = client.Get(Context::Background(), srv.Url("/sse"));
  platform::http::LineReader lines((*res)->Body());
  for (auto _ : state) {
    auto l = lines.Next();
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The stamp is read before received is set again, so it still belongs to this line. With a
    // clock that ticks in nanoseconds, a difference of 50000 becomes 50 microseconds.
    state.SetIterationTime(static_cast<double>(now - sentAt) / 1e9);
    received = true;
  }
  // Lets the server's loop finish; it would otherwise go on until the server is stopping.
  go = false;
}
BENCHMARK(BM_DeltaLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
