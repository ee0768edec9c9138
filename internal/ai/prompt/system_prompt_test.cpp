/*
 * Checks the assistant's Spanish system prompts by building them from small hand-made inputs and
 * searching the resulting text for marker phrases. A shared fixed clock makes the date line
 * repeatable, and a helper fills in a minimal input that each test then changes to reach one
 * branch. The tests cover which sections appear for a mode and skill and in what order, how
 * context text is flattened and cut, when the short prompt replaces the full one, and whether the
 * slide contract mirrors its tables. Expected strings are matched byte for byte, so rewording a
 * prompt means updating them here.
 */
#include "internal/ai/prompt/system_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/domain/slide_components.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::prompt {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The instant is 21:00 of the previous day in Mexico City, so a date taken in UTC would differ
// from the expected one. The static is built on the first call and shared by the tests, hence the
// const reference.
const FakeClock& Noon() {
  static FakeClock clock(*ParseRFC3339("2026-03-01T03:00:00Z"));
  return clock;
}

// Fields not set here keep their defaults: no selection, no excerpt, zero counts and Compact off,
// which leads to the full prompt.
SystemPromptInput Input(std::string mode, std::string skill) {
  SystemPromptInput in;
  in.Title = "Informe";
  in.Mode = std::move(mode);
  in.SkillID = std::move(skill);
  return in;
}

size_t CountLines(std::string_view text, std::string_view prefix) {
  size_t n = 0;
  for (auto line : text::Split(text, "\n")) n += line.starts_with(prefix) ? 1 : 0;
  return n;
}

// Each marker must appear, and in this order.
void ExpectInOrder(const std::string& prompt, const std::vector<std::string>& markers) {
  // Offset just past the last match; each search starts there, so a marker that occurs only
  // earlier in the prompt counts as missing.
  size_t at = 0;
  for (const auto& m : markers) {
    size_t pos = prompt.find(m, at);
    // ASSERT leaves only this helper, so the caller still goes on to its checks for absent text.
    ASSERT_NE(pos, std::string::npos) << "missing or out of order: " << m;
    at = pos + m.size();
  }
}

TEST(SystemPrompt, SectionsByModeInOrder) {
  struct Case {
    std::string mode, skill;
    std::vector<std::string> inOrder;
    std::vector<std::string> absent;
  };
  // The same skill appears under two modes on purpose: academic-essay in split mode expects the
  // JSON plan, while in note mode it expects plain Markdown and no plan. The slide contract is
  // expected for presentation-deck and must be absent from the split case.
  const std::vector<Case> cases = {
      {"document", "auto",
       {"Eres el asistente de edicion de Nuvra", "Fecha actual del sistema: ", "debe ser HTML valido",
        "El usuario trabaja ahora en modo: document.", "===== TRABAJO SELECCIONADO =====", "[SALTO_DE_PAGINA]",
        "Responde SIEMPRE en espanol", "===== DOCUMENTOS ELABORADOS (REGLA ESPECIAL) =====",
        "===== CONTRATO DE SALIDA (OBLIGATORIO) =====", "envelope de acción Nuvra, sin JSON",
        "- El contenido va como HTML de Tiptap", "===== MODOS DISPONIBLES =====",
        "===== COMO DECIDIR EL MODO (LEER CON ATENCION) =====", "REGLA DE ORO:",
        "===== FORMATO DISPONIBLE (HTML de Tiptap) =====", "REGLAS DE CONCISION (obligatorias):",
        "===== CONTEXTO DEL DOCUMENTO ACTIVO =====", "\n===== AHORA RESPONDE CON EL ENVELOPE NUVRA PARA EL USUARIO =====\n"},
       {"En modo apunte", "En modo presentación", "<nuvra-plan>"}},
      {"note", "academic-essay",
       {"debe ser Markdown puro", "En modo apunte prioriza velocidad", "En modo apunte NUNCA generes",
        "envelope de acción Nuvra, sin JSON", "- El contenido va en Markdown puro",
        "===== FORMATO DISPONIBLE (MARKDOWN) ====="},
       {"<nuvra-plan>", "Componentes editoriales nativos", "DOCUMENTOS ELABORADOS", "FORMATO DISPONIBLE (HTML"}},
      {"split", "academic-essay",
       {"En modo presentación", "[SALTO_DE_PAGINA]", "DOCUMENTOS ELABORADOS", "envelope editorial Nuvra",
        "skill-id=\"academic-essay\"", "\"schemaVersion\":2", "- <nuvra-plan> contiene JSON valido",
        "- En sources registra solo fuentes", "- Para un salto de linea dentro del mismo parrafo",
        "Componentes editoriales nativos (úsalos solo cuando aporten jerarquía):\n"},
       {"Vas a producir una PRESENTACION"}},
      {"presentation", "presentation-deck",
       {"En modo presentación", "Vas a producir una PRESENTACION", "REGLAS DE LA PRESENTACION:",
        "- NO uses markdown, ni ``` ni fences.\n\n===== MODOS DISPONIBLES", "FORMATO DISPONIBLE (HTML de Tiptap)"},
       {"Componentes editoriales nativos", "DOCUMENTOS ELABORADOS", "[SALTO_DE_PAGINA]", "\"schemaVersion\":2"}},
  };
  for (const auto& c : cases) {
    // Adds the mode and skill to failure messages, since all cases share the same assertions.
    SCOPED_TRACE(c.mode + "/" + c.skill);
    std::string prompt = BuildSystemPrompt(Input(c.mode, c.skill), Noon());
    ExpectInOrder(prompt, c.inOrder);
    for (const auto& a : c.absent) EXPECT_THAT(prompt, Not(HasSubstr(a)));
  }
}

TEST(SystemPrompt, DateIsMexicoCityToday) {
  // 03:00 UTC on 1 March is still 28 February in Mexico City.
  EXPECT_EQ(currentDate(Noon()), "2026-02-28");
  EXPECT_THAT(BuildSystemPrompt(Input("document", "auto"), Noon()), HasSubstr("Fecha actual del sistema: 2026-02-28. "));
}

TEST(SystemPrompt, ContextLinesAndByteCuts) {
  SystemPromptInput in = Input("document", "auto");
  // The inner line feed becomes a blank and the trailing CR LF becomes two, which trimming
  // removes, giving "Uno Dos".
  in.Title = "Uno\nDos\r\n";
  std::string excerpt = "a";
  for (int i = 0; i < 3500; ++i) excerpt += "é";  // 7001 bytes: a cut at 6000 would split "é"
  in.Excerpt = excerpt;
  // Counts code points, not bytes: 1 + 3500. TotalChars stays 0, yet the expected line reports
  // 3501 as the total too.
  in.ExcerptChars = 3501;
  std::string prompt = BuildSystemPrompt(in, Noon());
  EXPECT_THAT(prompt, HasSubstr("- Titulo: Uno Dos\n"));
  EXPECT_THAT(prompt, HasSubstr("- Seleccion activa: ninguna\n"));
  // 5999 bytes are the "a" plus 2999 whole two-byte characters; the next one would end at byte
  // 6001.
  EXPECT_THAT(prompt, HasSubstr("- Extracto del documento (3501 caracteres recibidos de 3501 totales):\n<<<\n" +
                                excerpt.substr(0, 5999) + "...\n>>>\n"));

  // ExcerptChars is still 3501 here, so the "vacio" line must depend on the excerpt text and not
  // on the count.
  in.Excerpt.clear();
  in.Selection = "lo elegido";
  prompt = BuildSystemPrompt(in, Noon());
  EXPECT_THAT(prompt, HasSubstr("- Contenido: vacio (documento nuevo)\n"));
  EXPECT_THAT(prompt, HasSubstr("- Seleccion activa (el usuario quiere trabajar sobre este fragmento): lo elegido\n"));

  // A text of exactly the limit is left alone. The dots come on top of the limit, and in the last
  // case the cut backs up from 2 bytes to 1 to keep the two-byte character whole.
  EXPECT_EQ(cutContextText("abc", 3), "abc");
  EXPECT_EQ(cutContextText("abcd", 3), "abc...");
  EXPECT_EQ(cutContextText("aé", 2), "a...");
}

TEST(SystemPrompt, CompactOnlyForPlainLocalSkills) {
  SystemPromptInput in = Input("document", "local-rewrite");
  in.Compact = true;
  // 900 bytes lies between the two selection limits, so the same text is cut at 800 in the compact
  // prompt and kept whole in the focus prompt below.
  std::string selection(900, 'x');
  in.Selection = selection;
  in.CurrentBlock = "bloque";
  std::string compact = BuildSystemPrompt(in, Noon());
  EXPECT_THAT(compact, StartsWith("Eres Nuvra Local. Responde en español, de forma breve y precisa.\n"));
  EXPECT_THAT(compact, HasSubstr("Trabajo: Mejora de texto. "));
  EXPECT_THAT(compact, HasSubstr("- Selección prioritaria: " + selection.substr(0, 800) + "...\n"));
  // CurrentBlock was set above, but the compact prompt omits it when there is a selection.
  EXPECT_THAT(compact, Not(HasSubstr("Bloque actual")));
  EXPECT_THAT(compact, Not(HasSubstr("Fecha actual")));
  EXPECT_THAT(compact, HasSubstr("INSTRUCCIÓN DEL USUARIO: responde ahora con la acción Nuvra completa.\n"));

  // A cloud skill asked compactly falls back to the local-assist profile.
  in.SkillID = "research-report";
  EXPECT_THAT(buildCompactSystemPrompt(in), HasSubstr("Trabajo: Ayuda rapida. "));

  // Focus skills keep the full prompt with the local-model line and tighter cuts.
  in.SkillID = "focus-rewrite";
  std::string focus = BuildSystemPrompt(in, Noon());
  EXPECT_THAT(focus, StartsWith("Eres el asistente de edicion de Nuvra"));
  EXPECT_THAT(focus, HasSubstr("Eres un modelo local eficiente"));
  // The line feed right after the selection proves that no dots were added.
  EXPECT_THAT(focus, HasSubstr("fragmento): " + selection + "\n"));  // 900 < 1200
  EXPECT_THAT(focus, HasSubstr("Como modelo local, limita el documento"));
}

TEST(SlideDeckContract, CataloguesFollowTheTables) {
  std::string out;
  writeSlideDeckContract(out, "presentation-deck");
  EXPECT_THAT(out, StartsWith("Vas a producir una PRESENTACION."));
  EXPECT_THAT(out, HasSubstr("<nuvra-action mode=\"replaceDocument\" skill-id=\"presentation-deck\">\n"));
  EXPECT_THAT(out, HasSubstr("- \"cover\" [enfasis]: Apertura del deck: título grande y una línea de contexto. "
                             "Huecos: eyebrow(max 1), title(max 1), subtitle(max 1).\n"));
  // Both catalogues write their entries as lines starting with a dash and a quote, so one count
  // covers the two tables. Another contract line with that prefix would break the sum.
  EXPECT_EQ(CountLines(out, "- \""), workdoc::SlideTemplates().size() + domain::PresentationComponents().size());
  // Pins the table size, so adding or removing a template requires changing this number.
  EXPECT_EQ(workdoc::SlideTemplates().size(), 19u);
  // Expected lines are rebuilt from the table, so editing a component's text needs no change here.
  for (const auto& c : domain::PresentationComponents()) {
    std::string layouts = text::Join(c.bestTemplates, ", ");
    EXPECT_THAT(out, HasSubstr("- \"" + c.id + "\" (" + c.name + "): " + c.purpose + " Cuando: " + c.useWhen +
                               " Props: " + c.contentModel + " Layouts: " + layouts + ".\n"));
  }
  EXPECT_THAT(out, HasSubstr("TEMAS DISPONIBLES para themeId: " + workdoc::DefaultPresentationTheme().id + ", "));
  // The closing blank line separates the contract from whatever section is appended next.
  EXPECT_THAT(out, ::testing::EndsWith("- transition admite: none, fade, slideLeft, slideUp, zoom.\n\n"));
}

}  // namespace
}  // namespace nuvra::ai::prompt
