// Studio drawing and layout costs: composition candidates for a 30-slide deck
// (target under 50 ms), one 640x360 candidate preview (under 10 ms) and the
// contact sheet of 30 slides (under 150 ms).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/deck/preview.h"

namespace {

namespace deck = nuvra::ai::deck;
namespace domain = nuvra::ai::domain;

// A mixed 30-slide deck: bullets, statements, charts, images and stats.
std::vector<domain::PlannedSlide> Deck() {
  // Five kinds of slide repeat in turn, six of each, with ids s1 to s30. Nothing is random, so the
  // three benchmarks work on equal decks.
  std::vector<domain::PlannedSlide> out;
  const char* templates[] = {"title-bullets", "statement", "media-right", "hero-media-left", "big-number"};
  for (int i = 0; i < 30; ++i) {
    domain::PlannedSlide s;
    s.id = "s" + std::to_string(i + 1);
    s.title = "La red vecinal reduce el consumo en horas pico " + std::to_string(i + 1);
    // The same remainder picks the template here and the content in the switch, so the order of
    // the names must match the cases. For i = 7 the remainder is 2: "media-right" with one bullet
    // and a chart.
    s.templateId = templates[i % 5];
    switch (i % 5) {
      case 0:
        s.bullets.items = {"Los medidores inteligentes muestran el consumo real de cada hogar",
                           "Las tarifas por franja desplazan la demanda fuera del pico",
                           "Las cooperativas reinvierten el ahorro en paneles nuevos"};
        break;
      case 1:
        s.body = "Cada tejado cuenta cuando el barrio comparte la energía que produce.";
        break;
      case 2:
        s.bullets.items = {"El pico bajó un 12 % en dos inviernos"};
        s.components.push_back({"chart", {}, "media"});
        break;
      case 3:
        s.components.push_back({"image-slot", {}, "media"});
        break;
      default:
        s.body = "Un hogar de cada tres ya participa.";
        s.components.push_back({"stat-highlight", {}, "media"});
    }
    out.push_back(std::move(s));
  }
  return out;
}

void BM_CandidatesForThirtySlides(benchmark::State& state) {
  // The deck, brief, art direction and outline are built ahead of the loop and stay out of the
  // measured time.
  const auto slides = Deck();
  const domain::DeckBrief brief = domain::DeckBrief{}.Normalize();
  domain::DeckArtDirection art{"Luz compartida", "editorial", "Fotografía a sangre", "balanced", "", ""};
  // One outline serves all thirty slides; between calls just the slide and the list before it
  // change.
  domain::DeckOutlineSlide outline{"s", "t", "Comparar antes y después", "evidence", "secuencia"};
  for (auto _ : state) {
    size_t total = 0;
    // Starts empty in each iteration and grows from 0 to 29 slides over the calls, as when a deck
    // is composed in order. The copies into it count in the measured time.
    std::vector<domain::PlannedSlide> previous;
    for (const auto& s : slides) {
      total += deck::generateSlideCandidates(previous, s, outline, art, brief).size();
      previous.push_back(s);
    }
    // Using the sum keeps the compiler from dropping the calls as dead work.
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_CandidatesForThirtySlides)->Unit(benchmark::kMillisecond);

void BM_CandidatePreview640x360(benchmark::State& state) {
  const auto slides = Deck();
  const domain::DeckBrief brief = domain::DeckBrief{}.Normalize();
  for (auto _ : state) {
    // Index 2 is slide s3, the one with a bullet and a chart, so the figure covers text and chart
    // content together.
    auto url = deck::renderCandidatePreview(slides[2], brief);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_CandidatePreview640x360)->Unit(benchmark::kMillisecond);

void BM_ContactSheetThirtySlides(benchmark::State& state) {
  const auto slides = Deck();
  const domain::DeckBrief brief = domain::DeckBrief{}.Normalize();
  for (auto _ : state) {
    // The whole deck goes into one call, so the time is for the full sheet and not for one slide.
    auto url = deck::renderDeckContactSheet(slides, brief);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ContactSheetThirtySlides)->Unit(benchmark::kMillisecond);

}  // namespace
