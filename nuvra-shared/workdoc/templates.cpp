/*
 * Builds the slide template and theme tables on first use and hands out references to them. A
 * lookup by id finds a table entry; resolving copies it, then moves frames and changes text
 * settings on the copy, slot by slot, as the composition asks. Resolving the visual does the same
 * with a caller's theme, switching it to its emphasis colours for templates marked "emphasis". The
 * layout adjustments match on role names and template ids, so the strings in the table and in the
 * adjusting code must stay in step.
 */
#include "nuvra-shared/workdoc/templates.h"

#include <algorithm>

namespace nuvra::workdoc {

namespace {

// Filled by position from the brace lists in the table, so the member order is part of every
// entry. Trailing members left out keep their defaults: {1, 20, 700, "accent", "left"} sets
// maxBlocks 1, fontSize 20 and weight 700, and leaves lineHeight empty and display false. The text
// defaults are "" and not null because Slot assigns them to std::string.
struct SlotStyle {
  int64_t maxBlocks = 0, fontSize = 0, weight = 0;
  const char* colorRole = "";
  const char* align = "";
  const char* lineHeight = "";
  bool display = false;
  const char* arrangement = "";
  int64_t columns = 0;
};

// Always sets a height, which lets code working on resolved slots read the optional without a
// check.
SlideSlot Slot(const char* role, double x, double y, double w, double h, SlotStyle st) {
  SlideSlot s;
  s.role = role;
  s.frame = BlockFrame{x, y, w, h, std::nullopt, std::nullopt};
  s.maxBlocks = st.maxBlocks;
  s.fontSize = st.fontSize;
  s.weight = st.weight;
  s.colorRole = st.colorRole;
  s.align = st.align;
  s.lineHeight = st.lineHeight;
  s.display = st.display;
  s.arrangement = st.arrangement;
  s.columns = st.columns;
  return s;
}

// A media slot has no text style, so the font size and weight stay 0 and the text fields empty.
// Passing only maxBlocks, as "two-column" does with 2, leaves the blocks stacked; "media-pair"
// also asks for a grid of 2 columns.
SlideSlot Media(double x, double y, double w, double h, int64_t maxBlocks = 1, const char* arrangement = "",
                int64_t columns = 0) {
  return Slot("media", x, y, w, h, {maxBlocks, 0, 0, "", "", "", false, arrangement, columns});
}

SlideTemplate Template(const char* id, const char* name, const char* description, std::vector<SlideSlot> slots,
                       const char* variant = "") {
  return SlideTemplate{id, name, description, std::move(slots), variant};
}

// Renaming an id here also needs a change in BleedMedia, which picks its geometry by id. Frames
// are x, y, width and height in percent, so Media(52, 30, 39, 56) ends at 91 across and 86 down.
// Inserting an entry shifts the positions of those after it, and the order is visible to callers.
std::vector<SlideTemplate> BuildTemplates() {
  return {
      Template("cover", "Portada", "Apertura del deck: título grande y una línea de contexto.",
               {Slot("eyebrow", 9, 30, 74, 6, {1, 20, 700, "accent", "left"}),
                Slot("title", 9, 38, 78, 22, {1, 76, 780, "title", "left", "1.02", true}),
                Slot("subtitle", 9, 63, 68, 9, {1, 26, 480, "body", "left"})},
               "emphasis"),
      Template("section", "Separador de sección", "Marca el inicio de un bloque temático.",
               {Slot("eyebrow", 9, 40, 60, 6, {1, 20, 700, "accent", "left"}),
                Slot("title", 9, 47, 74, 16, {1, 58, 760, "title", "left", "1.05", true})},
               "emphasis"),
      Template("title-only", "Solo título", "Una sola frase protagonista.",
               {Slot("title", 9, 36, 80, 20, {1, 64, 780, "title", "left", "1.04", true}),
                Slot("subtitle", 9, 59, 70, 9, {1, 24, 480, "body", "left"})}),
      Template("title-body", "Título y texto", "Un título con uno o dos párrafos breves de desarrollo.",
               {Slot("title", 9, 13, 78, 13, {1, 46, 760, "title", "left", "1.08", true}),
                Slot("body", 9, 33, 74, 50, {3, 26, 420, "body", "left", "1.45"})}),
      Template("title-bullets", "Título y viñetas", "Un título con una lista de puntos cortos.",
               {Slot("title", 9, 13, 78, 13, {1, 46, 760, "title", "left", "1.08", true}),
                Slot("body", 9, 33, 74, 52, {6, 27, 450, "body", "left", "1.3"})}),
      Template("media-right", "Texto e imagen", "Texto a la izquierda y una imagen, gráfica o tabla a la derecha.",
               {Slot("title", 9, 13, 78, 13, {1, 44, 760, "title", "left", "1.08", true}),
                Slot("body", 9, 33, 38, 52, {4, 24, 450, "body", "left", "1.32"}), Media(52, 30, 39, 56)}),
      Template("media-left", "Imagen y texto", "Imagen, gráfica o tabla a la izquierda y texto a la derecha.",
               {Slot("title", 9, 13, 78, 13, {1, 44, 760, "title", "left", "1.08", true}), Media(9, 30, 39, 56),
                Slot("body", 53, 33, 38, 52, {4, 24, 450, "body", "left", "1.32"})}),
      Template("media-full", "Visual a sangre", "Una imagen, gráfica o tabla ocupando la diapositiva.",
               {Slot("title", 9, 8, 78, 11, {1, 40, 760, "title", "left", "", true}), Media(9, 23, 82, 64)}),
      Template("hero-media-right", "Hero con visual derecho",
               "Apertura o idea clave: titular editorial a la izquierda y visual dominante a la derecha.",
               {Slot("eyebrow", 7, 19, 38, 6, {1, 18, 720, "accent", "left"}),
                Slot("title", 7, 28, 39, 30, {1, 58, 780, "title", "left", "1.04", true}),
                Slot("subtitle", 7, 64, 36, 13, {1, 23, 460, "body", "left", "1.3"}), Media(51, 10, 42, 80)}),
      Template("hero-media-left", "Hero con visual izquierdo",
               "Visual dominante a la izquierda y titular editorial a la derecha.",
               {Media(7, 10, 42, 80), Slot("eyebrow", 55, 19, 38, 6, {1, 18, 720, "accent", "left"}),
                Slot("title", 55, 28, 38, 30, {1, 58, 780, "title", "left", "1.04", true}),
                Slot("subtitle", 55, 64, 35, 13, {1, 23, 460, "body", "left", "1.3"})}),
      Template("side-title", "Título lateral",
               "Titular grande en una columna estrecha y desarrollo amplio a la derecha.",
               {Slot("eyebrow", 7, 18, 29, 6, {1, 18, 720, "accent", "left"}),
                Slot("title", 7, 28, 31, 45, {1, 52, 780, "title", "left", "1.04", true}),
                Slot("body", 48, 23, 43, 60, {4, 25, 450, "body", "left", "1.34"})}),
      Template("media-top", "Visual arriba", "Visual panorámico en la parte superior y una conclusión grande debajo.",
               {Media(7, 7, 86, 57), Slot("title", 9, 70, 78, 18, {1, 46, 760, "title", "left", "1.08", true})}),
      Template("media-pair", "Díptico visual",
               "Dos imágenes o componentes comparables lado a lado bajo un único mensaje.",
               {Slot("title", 9, 8, 78, 11, {1, 40, 760, "title", "left", "", true}),
                Media(7, 24, 86, 64, 2, "grid", 2)}),
      Template("three-points", "Tres ideas", "Tres argumentos breves con el mismo peso, distribuidos horizontalmente.",
               {Slot("title", 9, 11, 78, 13, {1, 44, 760, "title", "left", "1.08", true}),
                Slot("body", 7, 37, 86, 43, {3, 25, 560, "body", "left", "1.3", false, "grid", 3})}),
      Template("statement", "Frase", "Una idea corta a gran tamaño, sin más elementos.",
               {Slot("body", 11, 33, 78, 34, {1, 54, 700, "title", "center", "1.18", true})}, "emphasis"),
      Template("two-column", "Dos columnas", "Compara dos bloques de ideas en paralelo.",
               {Slot("title", 9, 13, 78, 13, {1, 44, 760, "title", "left", "1.08", true}),
                Slot("body", 9, 33, 37, 52, {4, 24, 450, "body", "left", "1.32"}), Media(52, 33, 39, 52, 2)}),
      Template("big-number", "Cifra protagonista", "Un dato domina la diapositiva, con contexto debajo.",
               {Slot("title", 9, 12, 78, 11, {1, 38, 720, "title", "left", "", true}), Media(9, 28, 82, 38),
                Slot("body", 9, 70, 74, 16, {2, 24, 450, "body", "left", "1.3"})}),
      Template("quote", "Cita", "Una cita textual con su atribución.",
               {Slot("body", 11, 30, 78, 30, {1, 44, 560, "title", "left", "1.25", true}),
                Slot("subtitle", 11, 64, 60, 8, {1, 22, 600, "accent", "left"})},
               "emphasis"),
      Template("quote-media", "Cita con retrato", "Cita protagonista con un retrato o imagen contextual a la derecha.",
               {Slot("body", 8, 24, 48, 40, {1, 40, 560, "title", "left", "1.22", true}),
                Slot("subtitle", 8, 69, 44, 8, {1, 21, 650, "accent", "left"}), Media(62, 14, 31, 72)},
               "emphasis"),
  };
}

SlideBackground Color(const char* c) { return SlideBackground{"color", c, "", "", std::nullopt, "", ""}; }
// The angle is optional in the background, so a plain colour carries none while a gradient has one
// even when it is 0.
SlideBackground Gradient(const char* from, const char* to, double angle) {
  return SlideBackground{"gradient", "", from, to, angle, "", ""};
}

// Entries are positional: id, name, background, title, body and accent colours, display and body
// fonts, then the emphasis background with its title and body colours, and last the surface
// colour. Neighbouring colours share a type, so swapping two of them still compiles.
std::vector<PresentationTheme> BuildThemes() {
  return {
      {"clean-light", "Claro moderno", Color("#ffffff"), "#0f172a", "#334155", "#6366f1", "Aptos Display", "Aptos",
       Gradient("#312e81", "#6366f1", 135), "#ffffff", "#e0e7ff", "#f1f5f9"},
      {"midnight", "Nocturno", Gradient("#0f172a", "#1e1b4b", 145), "#f8fafc", "#cbd5f5", "#818cf8", "Aptos Display",
       "Aptos", Gradient("#4338ca", "#7c3aed", 135), "#ffffff", "#ede9fe", "#1e293b"},
      {"academic-indigo", "Académico", Color("#f8fafc"), "#4338ca", "#1e3a5f", "#4338ca", "Georgia", "Aptos",
       Gradient("#312e81", "#4f46e5", 145), "#ffffff", "#e0e7ff", "#eef2ff"},
      {"research-emerald", "Investigación", Color("#f7fdfb"), "#047857", "#164e63", "#047857", "Georgia", "Aptos",
       Gradient("#064e3b", "#0f766e", 140), "#ffffff", "#d1fae5", "#ecfdf5"},
      {"executive-slate", "Ejecutivo", Gradient("#f8fafc", "#e2e8f0", 160), "#0f172a", "#334155", "#0f766e",
       "Aptos Display", "Aptos", Gradient("#0f172a", "#0f766e", 135), "#ffffff", "#ccfbf1", "#e2e8f0"},
      {"editorial-violet", "Editorial", Color("#fdfaff"), "#6d28d9", "#312e81", "#6d28d9", "Georgia", "Aptos",
       Gradient("#4c1d95", "#be185d", 135), "#ffffff", "#fae8ff", "#f3e8ff"},
  };
}

// Stretches a media frame to the slide edges its template leaves free. Ids not named here, such as
// "big-number", keep their frame.
void BleedMedia(std::string_view templateId, BlockFrame& f) {
  // The height must be set already; AdjustSlot fills it in before calling.
  double& h = *f.height;
  if (templateId == "media-top") {
    // Fixed values, so an earlier rhythm change to this frame has no effect. The picture ends at
    // 65, above the title that starts at 70.
    f.x = 0, f.width = 100, f.y = 0, h = 65;
  } else if (templateId == "media-full" || templateId == "media-pair") {
    // Only the sides are extended: y and height stay, which keeps the picture below the title.
    f.x = 0, f.width = 100;
  } else if (templateId == "media-left") {
    // The width takes in x before x becomes 0, which holds the right edge in place: 9 + 39 gives a
    // width of 48. Reversing the two would leave the width at 39.
    f.width += f.x, f.x = 0;
  } else if (templateId == "media-right") {
    // The left edge stays next to the text and the width runs to the right edge: 100 - 52 = 48.
    f.width = 100 - f.x;
  } else if (templateId == "hero-media-left") {
    f.width += f.x, f.x = 0, f.y = 0, h = 100;
  } else if (templateId == "hero-media-right") {
    f.width = 100 - f.x, f.y = 0, h = 100;
  }
}

// Changes one slot in place, so it must be given a copy and not a table entry. Rhythm runs before
// the media treatment, so bleeding to an edge overrides the rhythm inset on that side.
void AdjustSlot(std::string_view templateId, SlideSlot& slot, const SlideComposition& c) {
  BlockFrame& f = slot.frame;
  if (!f.height) f.height = 100 - f.y;
  double& h = *f.height;
  if (c.rhythm == "airy") {
    // Insets the frame by 0.8 on each side by moving the origin and taking off twice as much. A
    // title at 9, 13 sized 78 by 13 becomes 9.8, 13.8 sized 76.4 by 11.4. The height is kept at 1
    // or more.
    f.x += 0.8, f.width -= 1.6, f.y += 0.8;
    h = std::max(h - 1.6, 1.0);
  } else if (c.rhythm == "compact") {
    // The growth stops at the bottom edge of the slide, since y + height may not pass 100 here.
    h = std::min(h + 1.2, 100 - f.y);
    // The lower bound leaves 0 alone because it means no limit, and adding one would turn it into
    // a limit of one block. Slots already taking 6 blocks, as in "title-bullets", gain none.
    if (slot.role == "body" && slot.maxBlocks >= 1 && slot.maxBlocks <= 5) {
      slot.maxBlocks += 1;
      // Makes room for the extra block: "title-body" goes from 3 blocks at 26 to 4 at 24. Sizes of
      // 22 or less are not reduced.
      if (slot.fontSize > 22) slot.fontSize -= 2;
    }
  }
  if (slot.role == "title" && c.focalPoint == "text") slot.fontSize += 3;
  if ((slot.role == "title" || slot.role == "subtitle") && c.balance == "center") slot.align = "center";
  if (slot.role == "media") {
    if (c.mediaTreatment == "bleed") {
      BleedMedia(templateId, f);
    } else if (c.mediaTreatment == "framed" || c.mediaTreatment == "contained") {
      // Shrinks the frame by 1.1 on every side, with a floor of 1 for both dimensions. The
      // "big-number" media goes from 9, 28, 82, 38 to 10.1, 29.1, 79.8, 35.8.
      f.x += 1.1, f.width = std::max(f.width - 2.2, 1.0);
      f.y += 1.1, h = std::max(h - 2.2, 1.0);
    }
  }
}

// The pointer goes into the static table, so it stays valid after the call; null means no id
// matched exactly.
const SlideTemplate* FindTemplate(std::string_view id) {
  for (const auto& t : SlideTemplates())
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

// The local static is built on the first call, and the language makes that initialisation
// thread-safe. The vector is const and never rebuilt, so references and pointers into it remain
// usable.
const std::vector<SlideTemplate>& SlideTemplates() {
  static const std::vector<SlideTemplate> table = BuildTemplates();
  return table;
}

const std::vector<PresentationTheme>& PresetThemes() {
  static const std::vector<PresentationTheme> table = BuildThemes();
  return table;
}

const PresentationTheme& DefaultPresentationTheme() { return PresetThemes().front(); }

bool SlideTemplate::HasSlot(std::string_view role) const {
  return std::any_of(slots.begin(), slots.end(), [&](const SlideSlot& s) { return s.role == role; });
}

std::optional<SlideTemplate> ResolveSlideTemplate(std::string_view id,
                                                  const std::optional<SlideComposition>& composition) {
  const SlideTemplate* found = FindTemplate(id);
  if (!found) return std::nullopt;
  // The copy is needed because the adjustments add to current values: applied to the table, a
  // title would grow by 3 on each call.
  SlideTemplate out = *found;
  if (composition) {
    for (auto& slot : out.slots) AdjustSlot(out.id, slot, *composition);
  }
  return out;
}

SlideTemplateVisual ResolveSlideTemplateVisual(std::string_view id, const PresentationTheme& theme) {
  const SlideTemplate* t = FindTemplate(id);
  // The theme comes back as given when the id is unknown, the template is not an emphasis one, or
  // the theme has no emphasis background.
  if (!t || t->visualVariant != "emphasis" || theme.emphasisBackground.kind.empty()) return {theme, std::nullopt};
  PresentationTheme out = theme;
  out.background = theme.emphasisBackground;
  // The accent is set here first and again by the body colour below, so the body colour wins when
  // both exist. For "clean-light" it ends as #e0e7ff; with no emphasis body colour it stays
  // #ffffff. An empty emphasis colour leaves the theme's own colour in place.
  if (!theme.emphasisTitleColor.empty()) out.titleColor = out.accent = theme.emphasisTitleColor;
  if (!theme.emphasisBodyColor.empty()) out.bodyColor = out.accent = theme.emphasisBodyColor;
  return {out, theme.emphasisBackground};
}

}  // namespace nuvra::workdoc
