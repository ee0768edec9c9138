/*
 * Turns blocks grouped by role into framed, styled slide blocks. For each role in a fixed order,
 * PlaceSlideContent finds a slot with SlotFor, gets one frame per block from distributeInSlot, and
 * styles the block with applySlotStyle. One z counter runs across the roles, so a block placed
 * later lies in front. The helpers keep no state between calls.
 */
#include "nuvra-shared/workdoc/placement.h"

#include <algorithm>

#include <fmt/format.h>

namespace nuvra::workdoc {

namespace {

// Returns at most maxBlocks frames (0 or less means no limit), so the result can be shorter than
// count. A slot without a height reaches to the bottom of the slide.
std::vector<BlockFrame> distributeInSlot(int64_t count, const SlideSlot& slot) {
  std::vector<BlockFrame> frames;
  if (count <= 0) return frames;
  if (slot.maxBlocks > 0 && slot.maxBlocks < count) count = slot.maxBlocks;
  const double x = slot.frame.x, y = slot.frame.y, w = slot.frame.width;
  const double h = slot.frame.height ? *slot.frame.height : 100 - y;
  if (slot.arrangement == "grid") {
    // Columns never outnumber the blocks, so two blocks in a three-column slot share its full
    // width.
    int64_t columns = slot.columns <= 0 || slot.columns > count ? count : slot.columns;
    // Rounds up: 5 blocks in 2 columns give (5 + 1) / 2 = 3 rows.
    int64_t rows = (count + columns - 1) / columns;
    double columnGap = 0.035 * w;
    double cellWidth = (w - static_cast<double>(columns - 1) * columnGap) / static_cast<double>(columns);
    double rowGap = 0.08 * h;
    double cellHeight = (h - static_cast<double>(rows - 1) * rowGap) / static_cast<double>(rows);
    for (int64_t i = 0; i < count; ++i) {
      frames.push_back(BlockFrame{x + (cellWidth + columnGap) * static_cast<double>(i % columns),
                                  y + (cellHeight + rowGap) * static_cast<double>(i / columns), cellWidth, cellHeight,
                                  std::nullopt, std::nullopt});
    }
    return frames;
  }
  // Row size follows the slot's capacity, not the number of blocks, so a lone list item keeps the
  // height it would have in a full list.
  int64_t rows = std::max(count, slot.maxBlocks);
  // A single row has no gap, and the gap formula below would divide by zero.
  if (rows == 1) {
    frames.push_back(BlockFrame{x, y, w, h, std::nullopt, std::nullopt});
    return frames;
  }
  // The gaps together take 12% of the height: with h 50 and 3 rows each gap is 3 and each row 44 /
  // 3.
  double gap = 0.12 * h / static_cast<double>(rows - 1);
  double rowHeight = (h - static_cast<double>(rows - 1) * gap) / static_cast<double>(rows);
  for (int64_t i = 0; i < count; ++i) {
    frames.push_back(
        BlockFrame{x, y + (rowHeight + gap) * static_cast<double>(i), w, rowHeight, std::nullopt, std::nullopt});
  }
  return frames;
}

// Fills only attributes that are still empty, so a block's own styling wins over slot and theme.
Block applySlotStyle(const Block& block, const SlideSlot& slot, const PresentationTheme& theme, double scale) {
  if (block.type == "component" || block.type == "image") return block;
  Block out = block;
  BlockAttrs& a = out.attrs.edit();
  if (a.fontSize.empty() && slot.fontSize > 0) {
    // Rounds to the nearest pixel, then applies the minimum: a title of 64 at scale 0.5 gives 32
    // and is raised to 35.
    auto px = static_cast<int64_t>(static_cast<double>(slot.fontSize) * scale + 0.5);
    px = std::max<int64_t>(px, slot.role == "title" ? 35 : 16);
    a.fontSize = fmt::format("{}px", px);
  }
  if (a.color.empty()) {
    if (slot.colorRole == "title") a.color = theme.titleColor;
    else if (slot.colorRole == "body") a.color = theme.bodyColor;
    else if (slot.colorRole == "accent") a.color = theme.accent;
  }
  if (a.fontFamily.empty()) a.fontFamily = slot.display ? theme.displayFont : theme.bodyFont;
  if (a.textAlign.empty()) a.textAlign = slot.align;
  if (a.lineHeight.empty()) a.lineHeight = slot.lineHeight;
  if (a.styleRole.empty()) a.styleRole = "slide-" + slot.role;
  return out;
}

const SlideSlot* SlotFor(const SlideTemplate& t, std::string_view role) {
  // Searches all slots for the role itself before trying "body", so slot order cannot make the
  // fallback win.
  for (std::string_view want : {role, std::string_view("body")}) {
    for (const auto& s : t.slots)
      if (s.role == want) return &s;
  }
  return nullptr;
}

}  // namespace

std::vector<PresentationExtraBlock> PlaceSlideContent(int64_t slideIndex, const SlideContent& content) {
  auto resolved = ResolveSlideTemplate(content.templateId, content.composition);
  // "title-bullets" has to stay resolvable, since the result is dereferenced next.
  if (!resolved) resolved = ResolveSlideTemplate("title-bullets", content.composition);
  const SlideTemplate& t = *resolved;
  const PresentationTheme& theme = content.theme ? *content.theme : DefaultPresentationTheme();
  const int64_t slide = std::max<int64_t>(slideIndex, 1);
  const double scale = content.fontScale <= 0 ? 1 : content.fontScale;
  int64_t z = 10;

  const std::pair<const char*, const std::vector<Block>*> roles[] = {{"eyebrow", &content.eyebrow},
                                                                      {"title", &content.title},
                                                                      {"subtitle", &content.subtitle},
                                                                      {"media", &content.media},
                                                                      {"body", &content.body}};
  std::vector<PresentationExtraBlock> placed;
  for (const auto& [role, blocks] : roles) {
    if (blocks->empty()) continue;
    const SlideSlot* found = SlotFor(t, role);
    if (!found) continue;
    // A copy, because the body case below changes maxBlocks and the template must stay as it is.
    SlideSlot slot = *found;
    // One paragraph fills the body slot instead of its first row.
    if (std::string_view(role) == "body" && blocks->size() == 1 && blocks->front().type != "listItem")
      slot.maxBlocks = 1;
    auto frames = distributeInSlot(static_cast<int64_t>(blocks->size()), slot);
    for (size_t i = 0; i < blocks->size() && i < frames.size(); ++i) {
      BlockFrame frame = frames[i];
      frame.zIndex = z++;
      frame = normalizeFrame(frame);
      const Block& b = (*blocks)[i];
      placed.push_back(PresentationExtraBlock{b.id, slide, applySlotStyle(b, slot, theme, scale), frame});
    }
  }
  return placed;
}

}  // namespace nuvra::workdoc
