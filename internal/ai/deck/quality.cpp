/*
 * Judges a planned deck by fixed rules and reports the first broken one as a Spanish message for
 * the user. The outline check looks at titles, intents and visual directions across the deck. The
 * slide check first scans the visible copy, walking into component properties, then scores the
 * slide in information units and words against minimums set by the brief's density and the slide's
 * template. No state is kept between calls apart from constant tables built on first use.
 */
#include "internal/ai/deck/quality.h"

#include <set>

#include <re2/re2.h>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"

namespace nuvra::ai::deck {

namespace {

// Needs a letter right after "<" or "</" and a later ">", so "<b>" and "</DIV>" match while "a <
// b" and "<5>" do not.
const RE2& visibleMarkupPattern() {
  static const RE2 kPattern("(?i)</?[a-z][^>]*>");
  return kPattern;
}

// Entries must be written as normalizeDeckPhrase returns them, in lower case, without accents and
// with single spaces; an accented entry would never match. The whole title is compared, so a
// longer title containing one of these words passes.
const std::set<std::string, std::less<>>& genericOutlineTitles() {
  static const std::set<std::string, std::less<>> kTitles = {
      "introduccion", "contexto",   "panorama",     "problema", "analisis", "solucion",
      "beneficios",   "resultados", "conclusion", "conclusiones", "resumen",  "siguientes pasos"};
  return kTitles;
}

// The heroWords minimum replaces words on the hero templates, where the title's words are counted
// too.
struct DensityMinimum {
  int units;
  int words;
  int heroWords;
};

DensityMinimum densityMinimum(std::string_view density) {
  if (density == "airy") return {1, 8, 10};
  if (density == "dense") return {4, 30, 18};
  if (density == "extensive") return {5, 42, 22};
  // An empty or unknown density gets this middle row.
  return {2, 16, 14};
}

std::string_view trimmed(std::string_view s) { return text::TrimSpace(s); }

std::string propText(const std::map<std::string, json::Value>& props, const char* key) {
  auto it = props.find(key);
  // A missing key and a value that is not a string both count as empty text. The type check must
  // come before get_ref, which requires a string.
  if (it == props.end() || !it->second.is_string()) return {};
  return std::string(trimmed(it->second.get_ref<const std::string&>()));
}

// Declared ahead because this function and walkPropObject call each other to follow nested values.
Status walkPropValue(std::string_view slideTitle, const std::string& path, const json::Value& v);

Status walkPropObject(std::string_view slideTitle, std::string_view path, const json::Value& obj) {
  for (auto it = obj.begin(); it != obj.end(); ++it)
    NUVRA_CHECK(walkPropValue(slideTitle, fmt::format("{}.{}", path, it.key()), it.value()));
  return Ok();
}

// The path grows on the way down so the message can name the exact spot, such as "component
// 1.items[0].label". Numbers, booleans and null hold no copy and pass.
Status walkPropValue(std::string_view slideTitle, const std::string& path, const json::Value& v) {
  if (v.is_string()) return validatePlannedCopyValue(slideTitle, path, v.get_ref<const std::string&>());
  if (v.is_object()) return walkPropObject(slideTitle, path, v);
  if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) {
      const json::Value& e = v[i];
      std::string at = fmt::format("{}[{}]", path, i);
      if (e.is_string()) NUVRA_CHECK(validatePlannedCopyValue(slideTitle, at, e.get_ref<const std::string&>()));
      else if (e.is_object()) NUVRA_CHECK(walkPropObject(slideTitle, at, e));
    }
  }
  return Ok();
}

}  // namespace

bool isAllowedSlideTransition(std::string_view t) {
  return t == "none" || t == "fade" || t == "slideLeft" || t == "slideUp" || t == "zoom";
}

// Lowers the case before replacing accents, since the table lists only lower-case letters. "
// Análisis   Final" becomes "analisis final".
std::string normalizeDeckPhrase(std::string_view s) {
  std::string lower = text::ToLower(text::TrimSpace(s));
  for (auto [from, to] : {std::pair{"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"}, {"ú", "u"}, {"ü", "u"}, {"ñ", "n"}})
    lower = text::ReplaceAll(lower, from, to);
  return text::Join(text::Fields(lower), " ");
}

// Counts the places where a letter or digit follows something else, so punctuation splits words:
// "Sube 3,5%" counts as three. DecodeRune sets n to the bytes it read, which moves the loop on by
// whole characters.
int wordCount(std::string_view s) {
  int words = 0;
  bool inWord = false;
  for (size_t i = 0, n = 0; i < s.size(); i += n) {
    char32_t r = text::DecodeRune(s, i, &n);
    bool part = text::IsLetter(r) || text::IsDigit(r);
    if (part && !inWord) ++words;
    inWord = part;
  }
  return words;
}

Status validateDeckOutlineQuality(const domain::DeckOutline& outline) {
  std::set<std::string> seen;
  for (size_t i = 0; i < outline.slides.size(); ++i) {
    const domain::DeckOutlineSlide& s = outline.slides[i];
    std::string title(trimmed(s.title));
    if (title.empty()) return FailForUser("la diapositiva {} no tiene título", i + 1);
    std::string norm = normalizeDeckPhrase(title);
    if (genericOutlineTitles().contains(norm))
      return FailForUser("el título {} es un rótulo genérico, no una conclusión", text::Quote(title));
    // Compares normalised titles, so two that differ only in case, accents or spacing count as a
    // repeat.
    if (!seen.insert(norm).second) return FailForUser("el esquema repite el mensaje {}", text::Quote(title));
    std::string role = text::ToLower(trimmed(s.role));
    // Covers and sections skip the intent and visual checks, but their titles have already passed
    // the generic and repeat checks above.
    if (role == "cover" || role == "section") continue;
    // Counts characters, not bytes, so accented letters do not help a short intent reach 28.
    if (text::RuneCount(trimmed(s.intent)) < 28)
      return FailForUser("la intención de {} no explica qué debe demostrar", text::Quote(title));
    if (trimmed(s.visualIntent).empty())
      return FailForUser("la diapositiva {} no tiene una dirección visual", text::Quote(title));
  }
  return Ok();
}

Status validatePlannedCopyValue(std::string_view slideTitle, std::string_view field, std::string_view value) {
  std::string_view v = trimmed(value);
  if (v.empty()) return Ok();
  // The view need not end in a zero byte, so it is passed on with its length.
  if (RE2::PartialMatch(re2::StringPiece(v.data(), v.size()), visibleMarkupPattern()))
    return FailForUser("la diapositiva {} contiene HTML o markup visible en {}", text::Quote(slideTitle), field);
  // An ellipsis is refused at the end only, after trimming; one in the middle of a sentence
  // passes.
  if (v.ends_with("...") || v.ends_with("…"))
    return FailForUser("la diapositiva {} dejó una frase incompleta en {}", text::Quote(slideTitle), field);
  return Ok();
}

Status validatePlannedComponentProps(std::string_view slideTitle, std::string_view path,
                                     const std::map<std::string, json::Value>& props) {
  for (const auto& [key, value] : props)
    NUVRA_CHECK(walkPropValue(slideTitle, fmt::format("{}.{}", path, key), value));
  return Ok();
}

// Empty fields pass here, as this looks at wording and not at completeness. Bullets, components
// and table cells are numbered from 1 in messages.
Status validatePlannedSlideCopy(const domain::PlannedSlide& s) {
  NUVRA_CHECK(validatePlannedCopyValue(s.title, "eyebrow", s.eyebrow));
  NUVRA_CHECK(validatePlannedCopyValue(s.title, "title", s.title));
  NUVRA_CHECK(validatePlannedCopyValue(s.title, "subtitle", s.subtitle));
  NUVRA_CHECK(validatePlannedCopyValue(s.title, "body", s.body));
  for (size_t i = 0; i < s.bullets.items.size(); ++i)
    NUVRA_CHECK(validatePlannedCopyValue(s.title, fmt::format("bullet {}", i + 1), s.bullets.items[i]));
  if (s.table)
    for (size_t r = 0; r < s.table->rows.size(); ++r)
      for (size_t c = 0; c < s.table->rows[r].size(); ++c)
        NUVRA_CHECK(validatePlannedCopyValue(s.title, fmt::format("table {}:{}", r + 1, c + 1), s.table->rows[r][c]));
  for (size_t i = 0; i < s.components.size(); ++i)
    NUVRA_CHECK(validatePlannedComponentProps(s.title, fmt::format("component {}", i + 1), s.components[i].props));
  return Ok();
}

Status validatePlannedSlideSubstance(const domain::PlannedSlide& slide, const domain::DeckOutlineSlide& outline,
                                     const domain::DeckBrief& brief) {
  NUVRA_CHECK(validatePlannedSlideCopy(slide));
  const std::string name = text::Quote(outline.title);
  std::string role = text::ToLower(trimmed(outline.role));
  std::string_view templateID = trimmed(slide.templateId);
  // Either the outline's role or the slide's template is enough to treat it as a cover or section,
  // which needs a title and nothing more.
  if (role == "cover" || role == "section" || templateID == "cover" || templateID == "section") {
    if (trimmed(slide.title).empty()) return FailForUser("la portada o sección {} no tiene un mensaje", name);
    return Ok();
  }
  if (templateID == "statement" || templateID == "quote" || templateID == "quote-media" || templateID == "title-only") {
    if (trimmed(slide.body).empty() && trimmed(slide.title).empty())
      return FailForUser("la slide protagonista {} quedó vacía", name);
    return Ok();
  }

  int units = 0, words = 0;
  bool visual = slide.table.has_value();
  // A table is exempt from the word minimum, because the words in its cells are not counted, but
  // it must still reach the unit minimum.
  bool exempt = slide.table.has_value();
  if (std::string_view sub = trimmed(slide.subtitle); !sub.empty()) {
    units += 1;
    words += wordCount(sub);
  }
  for (const std::string& b : slide.bullets.items) {
    std::string_view t = trimmed(b);
    if (t.empty()) continue;
    units += 1;
    words += wordCount(t);
  }
  if (std::string_view body = trimmed(slide.body); !body.empty()) {
    size_t chars = text::RuneCount(body);
    // Longer bodies earn more units: 99 characters give 1, 100 give 2 and 190 give 3.
    units += chars < 100 ? 1 : chars < 190 ? 2 : 3;
    words += wordCount(body);
  }
  // A table with a single row adds no units.
  if (slide.table && slide.table->rows.size() > 1) units += 3;
  for (const domain::PlannedComponent& c : slide.components) {
    std::string_view id = trimmed(c.componentId);
    // A component with an id counts as a visual, even if it earns no units below.
    if (!id.empty()) visual = true;
    if (id == "chart" || id == "carousel" || id == "stat-highlight") {
      units += 3;
      exempt = true;
    } else if (id == "callout") {
      units += 2;
      words += wordCount(propText(c.props, "title")) + wordCount(propText(c.props, "body"));
    } else if (id == "animated-text") {
      units += 1;
      words += wordCount(propText(c.props, "text"));
    }
  }

  DensityMinimum min = densityMinimum(brief.density);
  int minUnits = min.units, minWords = min.words;
  if (templateID == "hero-media-right" || templateID == "hero-media-left") {
    if (!visual) return FailForUser("la diapositiva editorial {} no incluyó su visual dominante", name);
    words += wordCount(slide.title);
    // The hero minimum is one unit at any density; the density still sets the word minimum, now
    // with the title included.
    minUnits = 1;
    minWords = min.heroWords;
  } else if (templateID == "media-full" || templateID == "media-top") {
    if (!visual) return FailForUser("la diapositiva visual {} no incluyó ningún recurso", name);
    words += wordCount(slide.title);
    // The resource carries these slides, so no units are required, just seven words including the
    // title unless the slide is exempt.
    minUnits = 0;
    minWords = 7;
  }
  // At the default density, a five-word subtitle and one four-word bullet reach 2 units but only 9
  // of 16 words, so the slide fails below. Adding a chart lifts the word rule and it passes.
  if (units < minUnits)
    return FailForUser("la diapositiva {} sólo desarrolló {} unidades de información; necesita al menos {}", name, units,
                 minUnits);
  if (!exempt && words < minWords)
    return FailForUser("la diapositiva {} tiene contenido demasiado superficial ({} palabras de desarrollo)", name, words);
  return Ok();
}

}  // namespace nuvra::ai::deck
