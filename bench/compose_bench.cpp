// Composing a long assistant document must stay a small multiple of parsing
// its HTML and grow linearly with length. Arguments are report sections
// (200 sections make about 500 KB of HTML).
#include <string>

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include "internal/ai/document/compile.h"

namespace {

using nuvra::ai::document::Compile;
using nuvra::ai::document::CompileRequest;

// The text depends only on the number of sections, so both benchmarks work on identical HTML for
// the same argument. Each section has a heading, six paragraphs with inline markup, a subheading
// and a list.
std::string ResearchReport(int sections) {
  std::string html = "<h1>Informe sobre el agua urbana</h1><p>Preparado para el cabildo, 2026.</p>";
  for (int i = 1; i <= sections; ++i) {
    std::string n = std::to_string(i);
    html += "<h2>Sección " + n + ": hallazgos del distrito " + n + "</h2>";
    for (int p = 0; p < 6; ++p)
      html += "<p>El consumo del distrito <b>" + n +
              "</b> creció de forma sostenida durante la última década, según los registros del organismo operador "
              "y las <a href=\"https://datos.example/agua/" + n + "\">series abiertas</a>. La presión en la red "
              "<span style=\"color:#B91C1C\">bajó un 12 %</span> en horas pico, lo que obliga a revisar tandeos, "
              "fugas y tarifas con criterios verificables y comparables entre colonias.</p>";
    html += "<h3>Detalle " + n + "</h3><ul><li>Fugas visibles reportadas y atendidas en menos de 48 horas.</li>"
            "<li>Medidores sustituidos en tomas domésticas de alto consumo.</li>"
            "<li>Reuniones vecinales con actas publicadas.</li></ul>";
    // Counting starts at 1, so tables follow sections 4, 8 and so on: 50 sections hold 12 tables,
    // 200 hold 50.
    if (i % 4 == 0)
      html += "<table><tr><th>Indicador</th><th>2024</th><th>2025</th></tr><tr><td>Litros por persona</td>"
              "<td>210</td><td>198</td></tr><tr><td>Fugas por km</td><td>3.1</td><td>2.4</td></tr></table>";
  }
  return html;
}

// Builds the reply as if the model's text had already been parsed, so the benchmark starts at
// compilation. The action is empty until emplace, which must come before its fields are set.
nuvra::ai::domain::ChatResult Reply(const std::string& html) {
  nuvra::ai::domain::ChatResult r;
  r.parsed = true;
  r.action.emplace();
  r.action->mode = "replaceDocument";
  r.action->content = html;
  return r;
}

// The baseline that the compile times are read against. The HTML is parsed as a fragment inside a
// body, since the report has no html or body tags of its own.
void BM_GumboParseOnly(benchmark::State& state) {
  std::string html = ResearchReport(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    // Stops Gumbo from collecting parse errors, whose cost would otherwise be part of the
    // baseline.
    options.max_errors = 0;
    GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
    benchmark::DoNotOptimize(out->root);
    // The tree is released in every iteration, so its cost is timed and memory does not grow with
    // the count. It has to get the same options, which hold the deallocator.
    gumbo_destroy_output(&options, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  state.counters["htmlKB"] = static_cast<double>(html.size()) / 1024;
}

void BM_CompileResearchReport(benchmark::State& state) {
  std::string html = ResearchReport(static_cast<int>(state.range(0)));
  CompileRequest req{"research-report", "Informe sobre el agua urbana", false, {{"Datos", "https://datos.example/agua"}}};
  nuvra::ai::domain::ChatResult reply = Reply(html);
  for (auto _ : state) {
    auto out = Compile(nuvra::Context::Background(), nullptr, req, reply);
    // A compile that gives up early would look fast, so a missing document is reported as an error
    // instead of a time.
    if (!out.action->compiledDocument) state.SkipWithError("compilation failed");
    benchmark::DoNotOptimize(out);
  }
  // Counts input HTML, as the parse benchmark does, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  state.counters["htmlKB"] = static_cast<double>(html.size()) / 1024;
}

// Each argument doubles the one before. With linear growth the time doubles at each step and the
// bytes per second stay level; both lists must match for the sizes to be compared.
BENCHMARK(BM_GumboParseOnly)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileResearchReport)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
