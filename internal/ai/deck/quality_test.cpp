/*
 * Runs the deck quality rules over small hand-built outlines and slides and compares each outcome
 * with the exact Spanish error text, so both the wording and the order of the checks are pinned.
 * The builders at the top return values that pass, and a case then spoils one thing, which ties a
 * failure to one rule. Outcomes go through Message, where an empty string stands for Ok. The
 * substance cases also carry a density, because the same slide may pass at one density and fail at
 * a stricter one.
 */
#include "internal/ai/deck/quality.h"

#include <gtest/gtest.h>

namespace nuvra::ai::deck {
namespace {

using domain::DeckOutline;
using domain::DeckOutlineSlide;
using domain::PlannedComponent;
using domain::PlannedSlide;

// Flattens a Status to text: Ok becomes the empty string, so a table row with an empty want
// expects the slide or outline to pass.
std::string Message(const Status& s) { return s ? "" : s.error().Message(); }

// The default role, intent and visual satisfy the outline rules on their own. A case that passes
// only a title therefore tests the title, and a new default has to stay valid or unrelated rows
// start to fail.
DeckOutlineSlide OutlineSlide(std::string title, std::string role = "content",
                              std::string intent = "Demostrar que el costo cae un tercio en dos años.",
                              std::string visual = "gráfica de barras") {
  return DeckOutlineSlide{"s", std::move(title), std::move(intent), std::move(role), std::move(visual)};
}

// Normalised here because validatePlannedSlideSubstance expects a brief in that form.
domain::DeckBrief QualityBrief(std::string density = "balanced") {
  domain::DeckBrief b;
  b.density = std::move(density);
  return b.Normalize();
}

// Builds exactly n words by the rule of wordCount: Words(3) is "palabra palabra palabra". Zero
// gives an empty string.
std::string Words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string("palabra");
  return s;
}

TEST(DeckQuality, Phrases) {
  EXPECT_EQ(normalizeDeckPhrase("  CONCLUSIÓN   Ñandú \t ÜBER"), "conclusion nandu uber");
  EXPECT_EQ(normalizeDeckPhrase("Çà"), "çà");  // other accents stay
  // Punctuation splits runs, while letters and digits join: l, eau, 3, 5, co, op and año2026 make
  // 7.
  EXPECT_EQ(wordCount("l'eau 3.5 co-op, año2026!"), 7);
  EXPECT_EQ(wordCount(""), 0);
  for (const char* t : {"none", "fade", "slideLeft", "slideUp", "zoom"}) EXPECT_TRUE(isAllowedSlideTransition(t));
  for (const char* t : {"Fade", "slide", ""}) EXPECT_FALSE(isAllowedSlideTransition(t));
}

TEST(DeckQuality, Outline) {
  struct Case {
    const char* name;
    std::vector<DeckOutlineSlide> slides;
    std::string want;
  };
  // Titles are compared as whole normalised phrases, so "Conclusiones." with its dot and
  // "Conclusiones del piloto" pass while "  CONCLUSIONES " does not. Errors quote the title
  // trimmed but otherwise as written, inner double spaces included. A cover passes with an empty
  // intent, whatever the case of its role. Elsewhere 28 characters is the shortest intent
  // accepted, and the accented row shows that characters are counted, not bytes: it exceeds 28
  // bytes and still fails.
  const Case cases[] = {
      {"fine", {OutlineSlide("El costo cae un tercio"), OutlineSlide("Portada", "Cover", "")}, ""},
      {"empty title", {OutlineSlide("ok"), OutlineSlide("  ")}, "la diapositiva 2 no tiene título"},
      {"generic with accent", {OutlineSlide(" CONCLUSIÓN ")},
       "el título \"CONCLUSIÓN\" es un rótulo genérico, no una conclusión"},
      {"generic word", {OutlineSlide("  CONCLUSIONES ")}, "el título \"CONCLUSIONES\" es un rótulo genérico, no una conclusión"},
      {"generic with dot", {OutlineSlide("Conclusiones.")}, ""},
      {"longer title", {OutlineSlide("Conclusiones del piloto")}, ""},
      {"two words", {OutlineSlide("Siguientes  Pasos")}, "el título \"Siguientes  Pasos\" es un rótulo genérico, no una conclusión"},
      {"repeated", {OutlineSlide("El Agua sube"), OutlineSlide(" el  agua SUBE ")},
       "el esquema repite el mensaje \"el  agua SUBE\""},
      {"short intent", {OutlineSlide("Tema", "content", std::string(27, 'x'))},
       "la intención de \"Tema\" no explica qué debe demostrar"},
      {"intent of 28", {OutlineSlide("Tema", "content", std::string(28, 'x'))}, ""},
      {"intent in code points", {OutlineSlide("Tema", "content", std::string(14, 'x') + "ééééééééééééé")},
       "la intención de \"Tema\" no explica qué debe demostrar"},
      {"no visual", {OutlineSlide("Tema", "content", std::string(30, 'x'), " ")},
       "la diapositiva \"Tema\" no tiene una dirección visual"},
  };
  for (const Case& c : cases) {
    DeckOutline o;
    o.slides = c.slides;
    EXPECT_EQ(Message(validateDeckOutlineQuality(o)), c.want) << c.name;
  }
}

TEST(DeckQuality, Copy) {
  struct Case {
    const char* name;
    PlannedSlide slide;
    std::string want;
  };
  PlannedSlide bold;
  // The blanks around the title reappear in the expected message, since the copy check quotes the
  // slide title untrimmed.
  bold.title = " Mi slide ";
  bold.body = "Texto <b>fuerte</b>.";
  PlannedSlide less;
  // A "<" followed by a blank or a digit is a comparison, not a tag, so this body has to pass.
  less.body = "Si a < b y 3 <4 entonces.";
  PlannedSlide dots;
  dots.title = "T";
  dots.bullets.items = {"bien", "y luego..."};
  PlannedSlide ellipsisMid;
  // An ellipsis counts as a hanging sentence only at the end of the text. The subtitle below still
  // fails with blanks after its ellipsis.
  ellipsisMid.body = "Uno… dos.";
  PlannedSlide ellipsisEnd;
  ellipsisEnd.title = "T";
  ellipsisEnd.subtitle = "Sigue…  ";
  PlannedSlide cell;
  cell.title = "T";
  // A lone closing tag is enough to count as markup. The cell is reported as 2:2, row and then
  // column, both counted from 1.
  cell.table = domain::PlannedTable{{{"a", "b"}, {"c", "</td>"}}};
  PlannedSlide props;
  props.title = "T";
  // The path mixes two bases: components count from 1, array elements inside props from 0, hence
  // "component 2.items[0].label". The numeric prop of the first component is passed over.
  props.components = {PlannedComponent{"chart", {{"n", 1}}},
                      PlannedComponent{"carousel", {{"items", json::Value::array({{{"label", "<i>x</i>"}}})}}}};
  PlannedSlide eyebrow;
  // Title and eyebrow both hold markup, so the expected error shows that the eyebrow is examined
  // before the title.
  eyebrow.title = "<b>también</b>";
  eyebrow.eyebrow = "<span>";
  const Case cases[] = {
      {"markup in body", bold, "la diapositiva \" Mi slide \" contiene HTML o markup visible en body"},
      {"less-than signs", less, ""},
      {"three dots", dots, "la diapositiva \"T\" dejó una frase incompleta en bullet 2"},
      {"ellipsis inside", ellipsisMid, ""},
      {"ellipsis at end", ellipsisEnd, "la diapositiva \"T\" dejó una frase incompleta en subtitle"},
      {"table cell", cell, "la diapositiva \"T\" contiene HTML o markup visible en table 2:2"},
      {"component path", props, "la diapositiva \"T\" contiene HTML o markup visible en component 2.items[0].label"},
      {"eyebrow first", eyebrow, "la diapositiva \"<b>también</b>\" contiene HTML o markup visible en eyebrow"},
  };
  for (const Case& c : cases) EXPECT_EQ(Message(validatePlannedSlideCopy(c.slide)), c.want) << c.name;
}

TEST(DeckQuality, Substance) {
  struct Case {
    const char* name;
    PlannedSlide slide;
    DeckOutlineSlide outline;
    std::string density;
    std::string want;
  };
  auto slide = [](std::string tmpl, std::vector<std::string> bullets = {}, std::string body = {}) {
    PlannedSlide s;
    // Differs from the outline title "Meta" on purpose: copy errors name the slide's own title,
    // substance errors the outline's, and the expected texts tell the two apart.
    s.title = "Título";
    s.templateId = std::move(tmpl);
    s.bullets.items = std::move(bullets);
    s.body = std::move(body);
    return s;
  };
  DeckOutlineSlide out = OutlineSlide("Meta");
  // Twenty words but one unit, so the unit rule fails here and not the word rule. Adding a
  // subtitle brings the units to the 2 that a balanced deck needs.
  PlannedSlide oneBullet = slide("title-bullets", {Words(20)});
  PlannedSlide withSubtitle = oneBullet;
  withSubtitle.subtitle = "Contexto";
  // Only five words over two bullets. It passes because a chart lifts the word minimum, which an
  // image slot does not do in the next slide.
  PlannedSlide chart = slide("media-right", {"uno dos", "tres cuatro cinco"});
  chart.components = {PlannedComponent{"chart"}};
  PlannedSlide imageOnly = slide("media-right", {Words(5), Words(5)});
  imageOnly.components = {PlannedComponent{"image-slot"}};
  PlannedSlide mediaFull = slide("media-full");
  mediaFull.title = Words(7);
  // The blanks around the id check that component ids are trimmed before they are matched.
  mediaFull.components = {PlannedComponent{" image-slot "}};
  PlannedSlide mediaFullBare = mediaFull;
  mediaFullBare.components.clear();
  PlannedSlide hero = slide("hero-media-right");
  // Words inside component props count as development: the callout's 6 and 7 supply 13 of the 14
  // reported. That is enough for a balanced deck and too little for a dense one.
  hero.components = {PlannedComponent{"callout", {{"title", Words(6)}, {"body", Words(7)}, {"n", 3}}}};
  PlannedSlide heroBare = slide("hero-media-left", {Words(20)});
  PlannedSlide emptyStatement = slide("statement");
  emptyStatement.title = " ";
  PlannedSlide coverNoTitle = slide("title-body");
  coverNoTitle.title = "";
  PlannedSlide markup = slide("cover");
  markup.body = "<p>x</p>";
  PlannedSlide table = slide(" title-body ", {"uno"});
  table.table = domain::PlannedTable{{{"a"}}};
  // One hundred characters of body are worth 2 units and the component adds 1. The 3 units pass
  // when balanced and fall short of the 5 that extensive asks for.
  PlannedSlide animated = slide("title-body", {}, std::string(100, 'x'));
  animated.components = {PlannedComponent{"animated-text", {{"text", Words(15)}}}};
  const Case cases[] = {
      {"one bullet lacks units", oneBullet, out, "balanced",
       "la diapositiva \"Meta\" sólo desarrolló 1 unidades de información; necesita al menos 2"},
      {"subtitle adds a unit", withSubtitle, out, "balanced", ""},
      {"chart exempts words", chart, out, "balanced", ""},
      {"image slot is no substance", imageOnly, out, "balanced",
       "la diapositiva \"Meta\" tiene contenido demasiado superficial (10 palabras de desarrollo)"},
      {"media-full with title words", mediaFull, out, "balanced", ""},
      {"media-full without resource", mediaFullBare, out, "balanced",
       "la diapositiva visual \"Meta\" no incluyó ningún recurso"},
      {"hero callout", hero, out, "balanced", ""},
      {"hero callout dense", hero, out, "dense",
       "la diapositiva \"Meta\" tiene contenido demasiado superficial (14 palabras de desarrollo)"},
      {"hero without visual", heroBare, out, "balanced",
       "la diapositiva editorial \"Meta\" no incluyó su visual dominante"},
      {"title-only passes", slide("title-only"), out, "balanced", ""},
      {"empty statement", emptyStatement, out, "balanced", "la slide protagonista \"Meta\" quedó vacía"},
      {"cover role needs a title", coverNoTitle, OutlineSlide("Meta", " SECTION "), "balanced",
       "la portada o sección \"Meta\" no tiene un mensaje"},
      {"copy check first", markup, out, "balanced",
       "la diapositiva \"Título\" contiene HTML o markup visible en body"},
      {"one-row table exempts words", table, out, "airy", ""},
      {"body units and animated text", animated, out, "balanced", ""},
      {"extensive needs five", animated, out, "extensive",
       "la diapositiva \"Meta\" sólo desarrolló 3 unidades de información; necesita al menos 5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Message(validatePlannedSlideSubstance(c.slide, c.outline, QualityBrief(c.density))), c.want) << c.name;

  // Body units by length: 99 -> 1, 100 -> 2, 190 -> 3.
  for (auto [chars, units] : {std::pair{99, 1}, {100, 2}, {189, 2}, {190, 3}}) {
    // An extensive deck needs 5 units, so these slides all fail and the error text reveals the
    // count that was computed. The pairs sit on both sides of each step.
    PlannedSlide s = slide("title-body", {}, std::string(static_cast<size_t>(chars), 'x'));
    std::string msg = Message(validatePlannedSlideSubstance(s, out, QualityBrief("extensive")));
    EXPECT_NE(msg.find("desarrolló " + std::to_string(units) + " unidades"), std::string::npos) << chars << msg;
  }
}

}  // namespace
}  // namespace nuvra::ai::deck
