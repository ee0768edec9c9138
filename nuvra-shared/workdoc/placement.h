// Slide placement: the one layout routine behind every generated slide. It
// puts a slide's blocks, sorted by role, into the slots of its template as
// framed extra blocks, stacked by a running z-index and styled from the slot
// and the theme. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/workdoc/presentation.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::workdoc {

struct SlideContent {
  std::string templateId;
  std::vector<Block> eyebrow;   // small line above the title
  std::vector<Block> title;
  std::vector<Block> subtitle;  // subtitle, attribution or caption
  std::vector<Block> body;
  std::vector<Block> media;  // images, tables and components
  std::optional<PresentationTheme> theme;  // absent: the first preset theme
  double fontScale = 0;                    // 0 or less means 1
  std::optional<SlideComposition> composition;
};

// The extra blocks of slide `slideIndex` (raised to 1), in placement order:
// eyebrow, title, subtitle, media, body. An unknown template id lays the slide
// out on "title-bullets". Blocks keep their ids; blocks beyond a slot's
// capacity, or of a role with no slot and no body slot, are left out.
std::vector<PresentationExtraBlock> PlaceSlideContent(int64_t slideIndex, const SlideContent& content);

}  // namespace nuvra::workdoc
