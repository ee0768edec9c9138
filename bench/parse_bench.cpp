// The envelope parser must stay linear in its input, for well-formed and for
// truncated or hostile replies. Arguments are megabytes.
// Each size is parsed once untimed first. Run it twice: as it is, and with
// the allocator keeping what it was given, so that a size's memory is
// touched once and not again in every iteration:
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4294967295:glibc.malloc.trim_threshold=4294967295
//   build/bench/nuvra_bench --benchmark_filter='BM_(Parse|Extract)'   (the same line)
// Figures, 2026-12-16, commit 22c5aa1, taskset -c 2, other work on five of
// the other cores, ms for 1/2/4/8/16 MB, memory kept | as it is:
//   Parse WellFormed      3.70, 7.40, 15.7, 33.5, 75.1 | 4.06, 7.83, 16.3, 145, 598
//   Parse TruncatedPlan   5.98, 11.9, 23.1, 47.1, 92.0 | 5.63, 11.0, 22.7, 45.9, 90.7
//   Parse HostileLoose    5.44, 10.9, 21.7, 41.9, 86.4 | 5.73, 11.7, 24.3, 45.6, 442
//   Parse HostileBraces   1.43, 2.66, 5.26, 10.4, 20.4 | 1.35, 2.76, 5.41, 10.0, 21.1
//   Extract TruncatedPlan 3.74, 7.70, 15.0, 29.6, 59.7 | 4.07, 7.95, 15.0, 29.2, 59.7
//   Extract HostileBraces 3.00, 6.33, 20.3, 25.4, 50.4 | 3.30, 8.84, 20.8, 25.0, 50.1
// The parser is linear (the step at 4 MB of the last row, in both columns, is
// the input leaving the processor's cache). Without the setting, glibc hands
// large blocks back to the system after each parse and the next touches fresh
// pages again; on this VM a first touch costs about 25 us per 4 KiB page, so
// past 4 MB the plan's sections cost more in page faults than in parsing.
// With the stdio service's allocator settings of then (main.cpp: one
// huge-page heap that keeps what it was given), at commit 4f3b796, taskset -c 3, nothing
// else running, ms for 1/2/4/8/16 MB:
//   Parse WellFormed      3.28, 6.72, 13.8, 28.5, 57.4
//   Parse TruncatedPlan   5.46, 10.6, 21.2, 44.0, 85.9
//   Parse HostileLoose    5.23, 10.4, 20.7, 41.4, 82.7
//   Parse HostileBraces   1.41, 2.88, 5.77, 11.6, 23.0
//   Extract TruncatedPlan 3.70, 7.52, 15.2, 28.6, 58.3
//   Extract HostileBraces 3.27, 6.59, 12.9, 26.0, 53.1
// every step within 6% of proportional. (Runs of it on this VM now and then
// swing by a third at one size in either direction, from the host.)
#include <string>

#include <benchmark/benchmark.h>

#include "internal/ai/prompt/parse/parse.h"

namespace {

using nuvra::ai::prompt::parse::ExtractJSONObject;
using nuvra::ai::prompt::parse::ParseAssistantContent;

constexpr size_t kMB = 1 << 20;

std::string WellFormed(size_t bytes) {
  std::string plan = R"({"schemaVersion":2,"skillId":"research-report","sections":[)";
  std::string content;
  for (int i = 0; content.size() + plan.size() < bytes; ++i) {
    if (i > 0) plan += ",";
    plan += R"({"id":"s)" + std::to_string(i) + R"(","role":"body","title":"Sección )" + std::to_string(i) + R"("})";
    content += "<h2>Sección " + std::to_string(i) + "</h2><p>Texto con \"comillas\", comas y {llaves}.</p>\n";
  }
  plan += "]}";
  return "```html\n<nuvra-action mode=\"replaceDocument\"><nuvra-plan>" + plan + "</nuvra-plan><nuvra-content>" +
         content + "</nuvra-content></nuvra-action>\n```";
}

// A plan cut off mid-way: every repair step runs over the whole text.
std::string TruncatedPlan(size_t bytes) {
  std::string s = "<nuvra-action mode=\"replaceDocument\"><nuvra-plan>{\"schemaVersion\":2,\"sections\":[";
  while (s.size() < bytes) s += R"({"id":"a","role":"r","blocks":["x",)";
  return s + "<nuvra-content>x";
}

// Loose JSON whose content is full of quotes and commas that are no boundary.
std::string HostileLoose(size_t bytes) {
  std::string s = R"({"mode":"answer","content":")";
  while (s.size() < bytes) s += R"(a "b", c "d" {e} [f], )";
  return s + "\"}";
}

// Unbalanced braces and endless fences.
std::string HostileBraces(size_t bytes) {
  std::string s = "```" + std::string(bytes / 4, '`') + "\n";
  while (s.size() < bytes) s += "{[\"x\\\",";
  return s;
}

template <std::string (*Make)(size_t)>
void BM_Parse(benchmark::State& state) {
  const std::string reply = Make(static_cast<size_t>(state.range(0)) * kMB);
  benchmark::DoNotOptimize(ParseAssistantContent(reply));  // first touch of the memory, untimed
  for (auto _ : state) benchmark::DoNotOptimize(ParseAssistantContent(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.SetComplexityN(state.range(0));
}

template <std::string (*Make)(size_t)>
void BM_Extract(benchmark::State& state) {
  const std::string reply = Make(static_cast<size_t>(state.range(0)) * kMB);
  benchmark::DoNotOptimize(ExtractJSONObject(reply));
  for (auto _ : state) benchmark::DoNotOptimize(ExtractJSONObject(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.SetComplexityN(state.range(0));
}

#define SIZES RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(BM_Parse<WellFormed>)->SIZES;
BENCHMARK(BM_Parse<TruncatedPlan>)->SIZES;
BENCHMARK(BM_Parse<HostileLoose>)->SIZES;
BENCHMARK(BM_Parse<HostileBraces>)->SIZES;
BENCHMARK(BM_Extract<TruncatedPlan>)->SIZES;
BENCHMARK(BM_Extract<HostileBraces>)->SIZES;

}  // namespace
