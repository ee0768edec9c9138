// The envelope parser must stay linear in its input, for well-formed and for
// truncated or hostile replies. Arguments are megabytes.
// Figures, 2026-12-16, commit a968a99, taskset -c 6,7, load average 7-8 on
// 8 cores, ms for 1/2/4/8/16 MB:
//   Parse WellFormed      3.85, 8.67, 15.6, 151, 395 (the plan's vector of
//                         sections moves into fresh small pages past 4 MB)
//   Parse TruncatedPlan   6.24, 12.1, 24.4, 51.0, 99.4
//   Parse HostileLoose    6.04, 11.8, 24.1, 48.3, 289
//   Parse HostileBraces   1.54, 3.14, 6.43, 13.2, 25.4
//   Extract TruncatedPlan 6.33, 8.84, 16.4, 34.0, 67.6
//   Extract HostileBraces 3.40, 6.87, 14.5, 27.6, 54.9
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
  for (auto _ : state) benchmark::DoNotOptimize(ParseAssistantContent(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.SetComplexityN(state.range(0));
}

template <std::string (*Make)(size_t)>
void BM_Extract(benchmark::State& state) {
  const std::string reply = Make(static_cast<size_t>(state.range(0)) * kMB);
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
