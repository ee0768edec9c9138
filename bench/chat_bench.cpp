// A whole assistant turn's own work with a scripted model (prompt, parsing,
// repair checks that do not fire, evidence notice, composition) for a 50 KB
// reply, and building the system prompt for a full editor context.
#include <benchmark/benchmark.h>

#include "internal/ai/chat/fakes_for_test.h"
#include "internal/ai/chat/service.h"
#include "internal/ai/prompt/system_prompt.h"

namespace {

using namespace nuvra;

// The size is tested before each section is added, so the content ends at 51,200 bytes or slightly
// more, never cut inside a tag. Bytes are counted, so an accented letter counts as two.
std::string LongReply() {
  std::string content = "<h1>Informe de mercado</h1>";
  for (int i = 0; content.size() < 50 * 1024; ++i) {
    content += "<h2>Sección " + std::to_string(i) + "</h2><p>El análisis de la región " + std::to_string(i) +
               " muestra un crecimiento sostenido de la demanda, con <strong>márgenes estables</strong> y una "
               "base de clientes que se amplía cada trimestre según los datos disponibles.</p><ul><li>Primera "
               "observación</li><li>Segunda observación</li><li>Tercera observación</li></ul>";
  }
  return "<nuvra-action mode=\"insertAfterSelection\">" + content + "</nuvra-action>";
}

// Whole sentences are added until 12,000 bytes are reached, so no UTF-8 character is split at the
// end.
std::string Excerpt() {
  std::string out;
  while (out.size() < 12000) out += "Párrafo del documento con acentos: información, análisis, conclusión. ";
  return out;
}

// The engine, service and request are made once, outside the loop, so the timing covers ChatJSON
// alone.
void BM_WholeTurn50KB(benchmark::State& state) {
  auto engine = std::make_shared<ai::chat::testing::FakeEngine>();
  engine->replies = {LongReply()};
  ai::chat::Service service(engine, nullptr);
  // Marshal supplies the quotes and escapes around the excerpt, which is why the literal stops
  // right after the colon. The two closing braces end buildSystem and then the request.
  std::string request = R"({"provider":"openai","model":"gpt","messages":[{"role":"user","content":"Amplía el informe"}],)"
                        R"("buildSystem":{"title":"Informe","mode":"document","skillId":"research-report","excerpt":)" +
                        *json::Marshal(Excerpt()) + "}}";
  for (auto _ : state) {
    auto out = service.ChatJSON(Context::Background(), request);
    if (!out) state.SkipWithError(out.error().Message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WholeTurn50KB)->Unit(benchmark::kMillisecond);

// The input is filled once and only the building is timed. TotalChars is larger than ExcerptChars,
// so the prompt is built for a document of which only a part is quoted. The two figures are set by
// hand and do not follow the length of Excerpt().
void BM_BuildSystemPromptFullContext(benchmark::State& state) {
  ai::prompt::SystemPromptInput in;
  in.Title = "Informe trimestral";
  in.Selection = std::string(2000, 's');
  in.CurrentBlock = std::string(2000, 'b');
  in.Excerpt = Excerpt();
  in.Outline = std::string(2500, 'o');
  in.StyleSummary = std::string(1200, 'y');
  in.ExcerptChars = 12000;
  in.TotalChars = 40000;
  in.Mode = "split";
  in.FileKind = "nuvradoc";
  in.ActiveSlide = 3;
  in.SkillID = "research-report";
  for (auto _ : state) benchmark::DoNotOptimize(ai::prompt::BuildSystemPrompt(in));
}
BENCHMARK(BM_BuildSystemPromptFullContext)->Unit(benchmark::kMicrosecond);

}  // namespace
