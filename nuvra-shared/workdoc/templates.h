// The built-in slide templates (19) and preset themes (6). A template divides
// the slide into slots, one per content role, each with a frame in percent of
// the slide and a text style. Both tables are constant data built once; they
// are read from any thread and never changed, resolving works on copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::workdoc {

struct SlideSlot {
  std::string role;  // "eyebrow", "title", "subtitle", "body" or "media"
  BlockFrame frame;  // height always set, no z-index or rotation
  int64_t maxBlocks = 0;  // most blocks taken; also the rows of a stack (0: no limit)
  int64_t fontSize = 0;   // pixels at font scale 1
  int64_t weight = 0;     // font weight (not applied by placement)
  std::string colorRole;  // theme colour of the text: "title", "body" or "accent"
  std::string align;
  std::string lineHeight;
  bool display = false;     // display font instead of the body font
  std::string arrangement;  // "grid": columns; otherwise stacked
  int64_t columns = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("role", s.role);
    v("frame", s.frame);
    v("maxBlocks", s.maxBlocks, kOmitEmpty);
    v("fontSize", s.fontSize, kOmitEmpty);
    v("weight", s.weight, kOmitEmpty);
    v("colorRole", s.colorRole, kOmitEmpty);
    v("align", s.align, kOmitEmpty);
    v("lineHeight", s.lineHeight, kOmitEmpty);
    v("display", s.display, kOmitEmpty);
    v("arrangement", s.arrangement, kOmitEmpty);
    v("columns", s.columns, kOmitEmpty);
  }
  bool operator==(const SlideSlot&) const = default;
};

struct SlideTemplate {
  std::string id;
  std::string name;         // Spanish display name
  std::string description;  // Spanish, when to use it
  std::vector<SlideSlot> slots;
  std::string visualVariant;  // "emphasis": drawn on the theme's emphasis background
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("name", s.name);
    v("description", s.description);
    v("slots", s.slots);
    v("visualVariant", s.visualVariant, kOmitEmpty);
  }
  bool operator==(const SlideTemplate&) const = default;

  bool HasSlot(std::string_view role) const;
};

// Layout hints chosen by the presentation studio. Resolving reads rhythm
// ("airy", "compact"), focalPoint ("text"), balance ("center") and
// mediaTreatment ("bleed", "framed", "contained"); the rest is carried.
struct SlideComposition {
  std::string archetype;
  std::string focalPoint;
  std::string balance;
  std::string rhythm;
  std::string mediaTreatment;
};

// The template table in its fixed order (the order prompts list them in).
const std::vector<SlideTemplate>& SlideTemplates();
// The preset themes; the first, "clean-light", is the default theme.
const std::vector<PresentationTheme>& PresetThemes();
const PresentationTheme& DefaultPresentationTheme();

// The template with exactly this id (letter case counts), adjusted by the
// composition when one is given; nullopt for an unknown id.
std::optional<SlideTemplate> ResolveSlideTemplate(std::string_view id,
                                                  const std::optional<SlideComposition>& composition = std::nullopt);

struct SlideTemplateVisual {
  PresentationTheme theme;                   // the theme to draw the slide with
  std::optional<SlideBackground> background;  // set for emphasis templates only
};

// For an emphasis template and a theme with an emphasis background: the theme
// switched to its emphasis colours, and that background. Otherwise the theme
// unchanged and no background.
SlideTemplateVisual ResolveSlideTemplateVisual(std::string_view id, const PresentationTheme& theme);

}  // namespace nuvra::workdoc
