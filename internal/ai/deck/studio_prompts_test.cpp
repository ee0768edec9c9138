/*
 * Pins the exact Spanish wording of the prompt builders, so a changed word, separator or line
 * order shows up here as a failure. Small factories build a normalised brief, an outline, a
 * planned slide and a candidate, and the tests feed these to the builders and compare the returned
 * text. Shared fragments such as the brief summary and the density phrases are first checked
 * literally; later tests call those builders again for their expected text, so one broken fragment
 * can fail several tests. Blocks that depend on optional input are checked both present and
 * absent.
 */
#include "internal/ai/deck/studio_prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/ai/domain/slide_components.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::deck {
namespace {

using domain::DeckArtDirection;
using domain::DeckBrief;
using domain::DeckOutline;
using domain::DeckOutlineSlide;
using domain::PlannedComponent;
using domain::PlannedSlide;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Kept apart from the surrounding literals because a hex escape takes in every hex digit that
// follows: writing the bytes directly before "3 ideas" would read the 3 as part of the last
// escape.
constexpr const char* kDash = "\xE2\x80\x93";  // EN DASH

// Returns the normalised form the builders expect. The slide count is left unset and comes out as
// 8, which the outline test relies on; an empty language ends up giving the same prompts as
// Spanish.
DeckBrief PromptBrief(std::string density = "balanced", std::string language = "", std::string tone = "") {
  DeckBrief b;
  b.topic = "Energía solar comunitaria";
  b.density = std::move(density);
  b.language = std::move(language);
  b.tone = std::move(tone);
  return b.Normalize();
}

std::vector<std::string> Lines(std::string_view s) {
  std::vector<std::string> out;
  for (auto part : text::Split(s, "\n")) out.emplace_back(part);
  return out;
}

// Moves on by one character after each hit, not by the needle's length, so overlapping matches
// count as well: "aa" is found twice in "aaa".
size_t Count(std::string_view haystack, std::string_view needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The first slide fills every field and the second leaves role and visual intent empty, so one
// outline shows both the full context line and the shortened one. The art direction is empty
// unless a test passes one, which keeps its block out of the prompts.
DeckOutline PromptOutline(DeckArtDirection art = {}) {
  DeckOutline o;
  o.title = "Sol de barrio";
  o.artDirection = std::move(art);
  o.slides = {{"s1", "El barrio ya produce energía", "Mostrar el punto de partida", "cover", "foto de tejados"},
              {"s2", "Tres pasos bastan", "Explicar el proceso", "", ""}};
  return o;
}

// The id and title repeat the second slide of the test outline. Both appear literally in the JSON
// expected by the review and edit tests, so changing them here means changing those strings too.
PlannedSlide Planned(std::string templateId) {
  PlannedSlide s;
  s.id = "s2";
  s.templateId = std::move(templateId);
  s.title = "Tres pasos bastan";
  return s;
}

TEST(StudioPhrases, ByDensity) {
  EXPECT_EQ(textAmountPhrase("airy"), "mínimo: 1 idea clave y hasta 2 apoyos breves; prioridad visual");
  EXPECT_EQ(textAmountPhrase("balanced"), std::string("conciso: 2") + kDash + "3 ideas concretas para lectura rápida");
  // The density is matched with its exact case: "Dense" is an unknown value and falls back to the
  // balanced phrase instead of the detailed one.
  EXPECT_EQ(textAmountPhrase("Dense"), textAmountPhrase("balanced"));
  EXPECT_THAT(textAmountPhrase("dense"), StartsWith(std::string("detallado: 4") + kDash + "5 ideas"));
  EXPECT_THAT(textAmountPhrase("extensive"), StartsWith(std::string("extenso: 5") + kDash + "6 ideas"));
  EXPECT_EQ(depthGoalPhrase("airy"), std::string("1") + kDash + "2 ideas de apoyo concretas por slide de contenido");
  EXPECT_EQ(depthGoalPhrase("other"), std::string("2") + kDash + "3 ideas de apoyo concretas por slide de contenido");
}

// The summary joins its lines without a final line feed, so callers must add their own separator.
// Audience, goal, tone and user requirements get a line only when filled; topic, slide count and
// text amount are present even in the minimal brief.
TEST(BriefSummary, MinimalAndFull) {
  DeckBrief b;
  b.topic = "Agua";
  EXPECT_EQ(briefSummary(b.Normalize()),
            std::string("Tema: Agua\nDiapositivas objetivo: 8\nCantidad de texto por diapositiva: conciso: 2") + kDash +
                "3 ideas concretas para lectura rápida");
  // Positional initialisation, so the order of the brief's fields matters. "midnight" and "en"
  // have no line in the expected summary: neither value is passed on to the model through this
  // text.
  DeckBrief full{"T", "A", "G", "Tono", 12, "midnight", "en", "airy", "N"};
  EXPECT_EQ(Lines(briefSummary(full.Normalize())),
            (std::vector<std::string>{"Tema: T", "Audiencia: A", "Resultado esperado en la audiencia: G", "Tono: Tono",
                                      "Diapositivas objetivo: 12",
                                      "Cantidad de texto por diapositiva: " + textAmountPhrase("airy"),
                                      "Requisitos del usuario: N"}));
  // Searching backwards from position 0 can match only at the start, so this is a prefix check. An
  // empty topic still keeps its label.
  EXPECT_EQ(briefSummary(DeckBrief{}.Normalize()).rfind("Tema: \n", 0), 0u);
}

TEST(OutlinePrompts, SystemAndUser) {
  const std::string es = outlineSystemPrompt(PromptBrief());
  EXPECT_THAT(es, StartsWith("Eres un arquitecto narrativo y director de arte de presentaciones. Ahora diseñas el "
                             "ESQUEMA, no el contenido final.\nResponde EXCLUSIVAMENTE con este JSON, sin texto "
                             "alrededor, markdown ni fences:\n{\"title\":\"Título del deck\",\"artDirection\":"));
  EXPECT_THAT(es, HasSubstr("\"visualIntent\":\"Forma visual concreta y semántica\"}]}\n\nREGLAS NARRATIVAS:\n- "
                            "Propón exactamente 8 diapositivas.\n"));
  EXPECT_THAT(es, HasSubstr("progresión didáctica.\n\nREGLAS VISUALES:\n- "));
  EXPECT_THAT(es, EndsWith(".\n- Escribe en español natural.\n"));
  // The topic belongs to the user prompt. The system prompt depends on the brief only through
  // values such as the slide count and the language.
  EXPECT_THAT(es, Not(HasSubstr("Energía solar")));
  const std::string en = outlineSystemPrompt(PromptBrief("balanced", "en"));
  // Spanish adds one closing line and changes nothing else. The next check shows that density has
  // no influence at this stage, since the outline holds no final copy.
  EXPECT_EQ(en + "- Escribe en español natural.\n", es);
  EXPECT_EQ(outlineSystemPrompt(PromptBrief("airy")), es);

  const std::string head = "Diseña el arco narrativo y visual del deck.\n\n" + briefSummary(PromptBrief());
  EXPECT_EQ(outlineUserPrompt("", PromptBrief()), head);
  // Evidence made only of whitespace counts as none, so no stray blank lines follow the brief.
  EXPECT_EQ(outlineUserPrompt(" \n\n ", PromptBrief()), head);
  // Evidence with content is appended as it stands after a blank line. Its own two leading line
  // feeds are kept, which gives four in a row, and so is its final one.
  EXPECT_EQ(outlineUserPrompt("\n\nFUENTES\n", PromptBrief()), head + "\n\n\n\nFUENTES\n");
}

TEST(ExpansionHelpers, ContextLedgerAndArtDirection) {
  EXPECT_EQ(outlineSlideContext({"s1", "Título", "Explicar", "", ""}), "Título | propósito: Explicar");
  // Title and visual intent are copied without trimming, hence the two spaces after the last
  // label. An empty title leaves its place before the first separator, whereas an empty intent
  // drops its whole part.
  EXPECT_EQ(outlineSlideContext({"s1", "", "", "cover", " foto "}), " | papel: cover | dirección visual:  foto ");

  // Three slides cover the cases of a ledger line: components plus table plus composition, a table
  // alone, and neither component nor table. The table is named after the components, and "sin
  // componente" appears only when both are absent.
  PlannedSlide rich = Planned("media-right");
  rich.components = {PlannedComponent{"chart", {}, {}}, PlannedComponent{"callout", {}, {}}};
  rich.table = domain::PlannedTable{};
  rich.composition = domain::PlannedComposition{"id", "split-editorial", "media", "left", "balanced", "bleed"};
  PlannedSlide tableOnly = Planned("two-column");
  tableOnly.table = domain::PlannedTable{};
  PlannedSlide bare = Planned("");
  // A composition that is present but empty still prints its clause, with just the two slashes
  // between archetype, balance and rhythm. A slide without a composition, like the second one,
  // leaves the clause out.
  bare.composition = domain::PlannedComposition{};
  EXPECT_EQ(designLedger({rich, tableOnly, bare}),
            "- slide 1: layout=media-right; visual=chart, callout, table; composición=split-editorial/left/balanced\n"
            "- slide 2: layout=two-column; visual=table\n"
            "- slide 3: layout=; visual=sin componente; composición=//");
  EXPECT_EQ(designLedger({}), "");

  // Fields holding only blanks or line feeds are skipped like empty ones. When nothing remains the
  // result is an empty string, which lets the prompts leave out the heading as well.
  EXPECT_EQ(artDirectionSummary(DeckArtDirection{" ", "\n", "", "", "", ""}), "");
  EXPECT_EQ(artDirectionSummary(DeckArtDirection{" Luz ", "editorial", "", "airy", "", "líneas"}),
            "Concepto: Luz\nGramática: editorial\nRitmo: airy\nMotivo: líneas");
}

TEST(ExpansionPrompts, SystemCatalogueAndDensity) {
  const std::string s = expansionSystemPrompt(PromptBrief("balanced", "es", "cercano"));
  EXPECT_THAT(s, HasSubstr("\n{\"slides\":[{\"templateId\":\"id-del-layout\",\"eyebrow\":\"\",\"title\":\"\","
                           "\"subtitle\":\"\",\"bullets\":[],\"body\":\"\",\"components\":[{\"componentId\":\"id\","
                           "\"props\":{},\"slot\":\"media\"}],\"table\":null,\"transition\":\"fade\"}]}\n\n"));
  EXPECT_THAT(s, HasSubstr("\n- \"cover\" [énfasis]: "));
  EXPECT_THAT(s, HasSubstr(" Huecos: eyebrow, title, subtitle.\n"));
  EXPECT_THAT(s, HasSubstr("body en rejilla de 3.\n"));
  // Counting the label ties the catalogue to the registered templates: each should yield one
  // entry, so a template added to the registry but not described here breaks the equality. The
  // next check does the same for components through their recommended layouts.
  EXPECT_EQ(Count(s, " Huecos: "), workdoc::SlideTemplates().size());
  EXPECT_EQ(Count(s, " Layouts recomendados: "), domain::PresentationComponents().size());
  EXPECT_THAT(s, HasSubstr(".\n\nCATÁLOGO COMPLETO DE COMPONENTES (datos, nunca estilos):\n- \"animated-text\" ("));
  EXPECT_THAT(s, HasSubstr("\n\nTABLAS NATIVAS:\n"));
  EXPECT_THAT(s, HasSubstr("\n\nDIRECCIÓN DE ARTE:\n"));
  EXPECT_THAT(s, HasSubstr("\n\nCOMPATIBILIDAD ENTRE CONTENIDO Y LAYOUT:\n- cover: eyebrow + title + subtitle; no "
                           "components.\n"));
  EXPECT_THAT(s, HasSubstr("side-title: title + hasta 4 puntos.\n\nCOPY Y DENSIDAD:\n"));
  // The bullet limit follows the top of the range in the text amount phrase: balanced asks for 2
  // to 3 ideas and allows 3, dense asks for 4 to 5 and allows 5, and airy allows 2.
  EXPECT_THAT(s, HasSubstr("- Viñetas de una línea, máximo 3."));
  EXPECT_THAT(s, HasSubstr("- Cantidad de texto elegida: " + textAmountPhrase("balanced") + ".\n"));
  EXPECT_THAT(s, EndsWith("- Tono: cercano.\n- Escribe en español natural, sin frases de plantilla.\n"));

  const std::string dense = expansionSystemPrompt(PromptBrief("dense", "en"));
  EXPECT_THAT(dense, HasSubstr("máximo 5."));
  EXPECT_THAT(dense, HasSubstr("- Objetivo de profundidad: " + depthGoalPhrase("dense") + ". Una imagen"));
  EXPECT_THAT(dense, Not(HasSubstr("- Tono:")));
  // With no tone and a language other than Spanish both closing lines disappear, so the text
  // amount line becomes the last one.
  EXPECT_THAT(dense, EndsWith("- Cantidad de texto elegida: " + textAmountPhrase("dense") + ".\n"));
  EXPECT_THAT(expansionSystemPrompt(PromptBrief("airy")), HasSubstr("máximo 2."));
}

TEST(ExpansionPrompts, User) {
  DeckOutline outline = PromptOutline();
  // Only the first slide is requested, yet the architecture block lists and numbers the whole
  // outline, so the model knows what comes next. Blank context and an empty list of earlier slides
  // leave no heading behind.
  const std::string first = expansionUserPrompt({outline.slides[0]}, {}, " ", PromptBrief(), outline);
  EXPECT_EQ(first, "Diseña estas slides del deck \"Sol de barrio\".\n\n" + briefSummary(PromptBrief()) +
                       "\n\nArquitectura completa (contexto narrativo):\n"
                       "1. El barrio ya produce energía | papel: cover | propósito: Mostrar el punto de partida | "
                       "dirección visual: foto de tejados\n"
                       "2. Tres pasos bastan | propósito: Explicar el proceso\n"
                       "\nDiseña SÓLO estas, en este orden:\n"
                       "- El barrio ya produce energía | papel: cover | propósito: Mostrar el punto de partida | "
                       "dirección visual: foto de tejados\n");

  DeckOutline withArt = PromptOutline(DeckArtDirection{"Luz", "", "", "", "", ""});
  const std::string second =
      expansionUserPrompt({withArt.slides[1]}, {Planned("cover")}, "EVIDENCIA", PromptBrief(), withArt);
  // Fixes the order of the optional blocks: art direction, then evidence, then the architecture.
  // The ledger of earlier slides comes after that, right before the slides to design. Its number
  // is the position in the list passed in, not the slide's id.
  EXPECT_THAT(second, HasSubstr("\n\nADN visual aprobado:\nConcepto: Luz\n\nEVIDENCIA\n\nArquitectura completa"));
  EXPECT_THAT(second, HasSubstr("\n\nDecisiones visuales ya usadas; evita repetir mecánicamente:\n- slide 1: "
                                "layout=cover; visual=sin componente\n\nDiseña SÓLO estas"));
}

// The candidate id is reused as the composition id, read from c.id because the parameter has
// already been moved from. Two reasons are given so that the separator between them is visible in
// the expected text.
DeckCompositionCandidate PromptCandidate(std::string id, std::string templateId, int score) {
  DeckCompositionCandidate c;
  c.id = std::move(id);
  c.slide = Planned(std::move(templateId));
  c.slide.composition = domain::PlannedComposition{c.id, "evidence-stack", "text", "left", "balanced", "none"};
  c.score = score;
  c.reasons = {"uno", "dos"};
  return c;
}

TEST(ReviewPrompts, System) {
  const std::string s = reviewSystemPrompt(PromptBrief("extensive"));
  EXPECT_THAT(s, HasSubstr("\nResponde EXCLUSIVAMENTE con {\"selectedCandidateId\":\"id permitido\",\"critique\":"
                           "[\"hallazgo breve\"],\"slides\":[...]} usando el mismo contrato de la slide recibida.\n"));
  // The depth phrase for "extensive" is set into the middle of a sentence, so it must keep reading
  // as a fragment, without a capital or a full stop.
  EXPECT_THAT(s, HasSubstr("salvo portada/sección/statement, debe desarrollar la afirmación con 5" + std::string(kDash) +
                           "6 ideas de apoyo desarrolladas por slide de contenido"));
  EXPECT_THAT(s, HasSubstr("\nLayouts permitidos: cover, section, "));
  // The permitted components are written out in full, so registering a new one or changing their
  // order requires an update here. Layouts are checked against the registry in the loop below
  // instead.
  EXPECT_THAT(s, HasSubstr(", quote-media.\nComponentes permitidos: animated-text, callout, carousel, chart, "
                           "image-slot, stat-highlight.\n"));
  EXPECT_THAT(s, EndsWith("Máximo 6 viñetas. Cantidad de texto: " + textAmountPhrase("extensive") + ".\n"));
  for (const auto& t : workdoc::SlideTemplates()) EXPECT_THAT(s, HasSubstr(t.id));
}

TEST(ReviewPrompts, User) {
  PlannedSlide slide = Planned("title-bullets");
  slide.bullets.items = {};
  const std::vector<DeckCompositionCandidate> two = {PromptCandidate("a--b", "title-bullets", 60),
                                                     PromptCandidate("c--d", "side-title", 57)};
  // With blank context, no earlier slides and no art direction, the prompt goes straight from the
  // deck title to the assignment. Empty slide fields are left out of the JSON. The candidates keep
  // the order of the vector, which the text promises to be that of the attached renders, so they
  // must not be sorted again here.
  const std::string p = reviewUserPrompt({}, "  ", two, PromptBrief(), PromptOutline(), PromptOutline().slides[1], slide);
  EXPECT_EQ(p, briefSummary(PromptBrief()) +
                   "\nDeck: Sol de barrio\n"
                   "Encargo de esta slide: Tres pasos bastan | propósito: Explicar el proceso\n"
                   "Slide a auditar:\n"
                   "{\"id\":\"s2\",\"templateId\":\"title-bullets\",\"title\":\"Tres pasos bastan\"}\n"
                   "CANDIDATOS PERMITIDOS (los renders adjuntos respetan este orden):\n"
                   "1. candidateId=a--b; layout=title-bullets; arquetipo=evidence-stack; foco=text; balance=left; "
                   "ritmo=balanced; imagen=none; score determinista=60; razones=uno, dos\n"
                   "2. candidateId=c--d; layout=side-title; arquetipo=evidence-stack; foco=text; balance=left; "
                   "ritmo=balanced; imagen=none; score determinista=57; razones=uno, dos\n"
                   "Devuelve el candidateId elegido y la slide corregida dentro de \"slides\".");

  // The same call with every optional block filled. Art direction stands before the assignment;
  // evidence and the ledger stand between the assignment and the slide under audit.
  const std::string later = reviewUserPrompt({Planned("cover")}, "EVIDENCIA", two, PromptBrief(),
                                             PromptOutline(DeckArtDirection{"", "", "", "", "", "Puntos"}),
                                             PromptOutline().slides[1], slide);
  EXPECT_THAT(later, HasSubstr("\nADN visual:\nMotivo: Puntos\nEncargo de esta slide: "));
  EXPECT_THAT(later, HasSubstr("Explicar el proceso\nEVIDENCIA\nSlides previas:\n- slide 1: layout=cover; "
                               "visual=sin componente\nSlide a auditar:\n"));
}

TEST(AuditPrompts, SystemAndUser) {
  const std::string& sys = globalAuditSystemPrompt();
  // A final line feed would make the split return a fourth, empty part, so the line count also
  // guards the ending.
  EXPECT_EQ(Lines(sys).size(), 3u);
  EXPECT_THAT(sys, Not(EndsWith("\n")));
  EXPECT_THAT(sys, HasSubstr("\nResponde EXCLUSIVAMENTE con {\"decisions\":[{\"slideId\":\"id\",\"candidateId\":\"id "
                             "permitido\"}],\"warnings\":[\"hallazgo breve\"]}.\n"));

  PlannedSlide a = Planned("cover");
  // The candidates are looked up by slide id, and the factory gives both slides "s2". Without this
  // change the first slide would not find its alternatives.
  a.id = "s1";
  PlannedSlide b = Planned("title-bullets");
  // This slide has an empty composition and no entry in the candidate map. Both labels are still
  // printed, followed by nothing, while the first slide, having no composition, lacks that label
  // altogether.
  b.composition = domain::PlannedComposition{};
  std::map<std::string, std::vector<DeckCompositionCandidate>> candidates;
  candidates["s1"] = {PromptCandidate("x--1", "cover", 1), PromptCandidate("x--2", "cover", 1)};
  EXPECT_EQ(globalAuditUserPrompt({a, b}, candidates, PromptOutline()),
            "Deck: Sol de barrio\n"
            "Hoja de contacto: una miniatura por slide, en orden de lectura.\n"
            "1. slideId=s1; actual=cover; alternativas permitidas=x--1, x--2\n"
            "2. slideId=s2; actual=title-bullets; composición actual=; alternativas permitidas=\n");
}

TEST(EditPrompts, SystemAndUser) {
  const std::string airy = deckEditSystemPrompt(PromptBrief("airy"));
  EXPECT_THAT(airy, StartsWith("Eres un editor senior de presentaciones. Modificas UNA slide de un deck existente sin "
                               "romper su historia ni su dirección de arte.\nResponde EXCLUSIVAMENTE con "
                               "{\"slides\":[{...}]} usando el contrato de slide del estudio.\n"));
  EXPECT_THAT(airy, HasSubstr("Respeta la cantidad elegida: " + textAmountPhrase("airy") + ".\n"));
  EXPECT_THAT(airy, EndsWith("no repitas una conclusión ya expuesta.\n"));
  DeckBrief other = PromptBrief("airy");
  other.topic = "Otra cosa";
  // Two briefs that differ only in topic give the same system prompt; the topic reaches the model
  // through the summary in the user prompt.
  EXPECT_EQ(deckEditSystemPrompt(other), airy);

  const std::string summary = briefSummary(PromptBrief());
  const PlannedSlide current = Planned("title-bullets");
  const std::string replace =
      deckEditUserPrompt("replaceSlide", {}, " \n Hazla más visual \n", PromptBrief(), PromptOutline(), PromptOutline().slides[1], current);
  ASSERT_THAT(replace, StartsWith(summary + "\n"));
  // The summary itself has several lines, so it is cut off together with its line feed before
  // splitting. The assertion above must hold first, or the cut would fall at the wrong place. The
  // last, empty entry stands for the prompt's final line feed.
  std::vector<std::string> rest = Lines(replace.substr(summary.size() + 1));
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "Deck: Sol de barrio", "OPERACIÓN: reemplaza la composición de la slide activa.",
                      "Instrucción del usuario: Hazla más visual",
                      "Contexto narrativo de la slide: Tres pasos bastan | propósito: Explicar el proceso",
                      "Slide actual (fuente que debes preservar salvo petición contraria):",
                      "{\"id\":\"s2\",\"templateId\":\"title-bullets\",\"title\":\"Tres pasos bastan\"}",
                      "Devuelve una sola slide completa en {\"slides\":[...]}.", ""}));

  // The operation name is compared exactly: empty, shortened and differently capitalised values
  // all end in a replacement, without an error.
  for (const char* op : {"", "insert", "InsertAfter"})
    EXPECT_THAT(deckEditUserPrompt(op, {}, "x", PromptBrief(), PromptOutline(), {}, current),
                HasSubstr("\nOPERACIÓN: reemplaza la composición de la slide activa.\n"));
  // Checks the order for an insertion: art direction and earlier slides come before the operation
  // line. An empty outline slide is accepted here.
  const std::string insert = deckEditUserPrompt("insertAfter", {Planned("cover")}, "x", PromptBrief(),
                                                PromptOutline(DeckArtDirection{"Luz", "", "", "", "", ""}), {}, current);
  EXPECT_THAT(insert, HasSubstr("\nDeck: Sol de barrio\nADN visual que debes conservar:\nConcepto: Luz\nSlides "
                                "anteriores (no repitas su silueta):\n- slide 1: layout=cover; visual=sin componente\n"
                                "OPERACIÓN: inserta una nueva slide DESPUÉS de la slide activa.\n"));
}

}  // namespace
}  // namespace nuvra::ai::deck
