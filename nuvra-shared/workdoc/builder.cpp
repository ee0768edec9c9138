/*
 * Cuts a document's blocks into sections, picks a template for each from its block counts and has
 * PlaceSlideContent place copies of the blocks on one slide per section. The original blocks stay
 * in the document but are hidden through overrides, and visible page breaks are appended so that
 * the slide count matches the sections. One id counter serves breaks and copies alike, in the
 * order they are made.
 */
#include "nuvra-shared/workdoc/builder.h"

#include <unordered_set>

#include <fmt/format.h>

#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/placement.h"

namespace nuvra::workdoc {

namespace {

struct sectionDraft {
  std::vector<Block> title, body, media;
  bool Empty() const { return title.empty() && body.empty() && media.empty(); }
};

std::string JoinedText(const Block& b) {
  std::string s;
  for (const auto& run : b.content) s += run.text;
  return s;
}

// Repeats the title for a section that runs on: "Plan" becomes "Plan (cont.)", and a title that
// already ends so is kept. The text is joined into one run without marks; a missing or blank title
// gives none.
std::vector<Block> continuationTitle(const std::vector<Block>& title) {
  if (title.empty()) return {};
  std::string t(text::TrimSpace(JoinedText(title.front())));
  if (t.empty()) return {};
  if (!text::HasSuffix(t, "(cont.)")) t += " (cont.)";
  Block b = title.front();
  b.content = {TextRun{t, {}, std::nullopt}};
  return {std::move(b)};
}

std::vector<sectionDraft> segmentIntoSections(const std::vector<Block>& blocks) {
  std::vector<sectionDraft> sections;
  sectionDraft current;
  // An empty draft is not stored, so page breaks in a row make no empty sections.
  auto close = [&](std::vector<Block> nextTitle) {
    if (!current.Empty()) sections.push_back(std::move(current));
    current = sectionDraft{};
    current.title = std::move(nextTitle);
  };
  for (const auto& b : blocks) {
    if (b.type == "image" || b.type == "table" || b.type == "component") {
      current.media.push_back(b);
    } else if (b.type == "heading" && b.level <= 2) {
      Block heading = b;
      heading.level = 1;
      heading.attrs.edit().styleRole = "slide-title";
      close({std::move(heading)});
      continue;
    } else if (b.type == "pageBreak") {
      close({});
    } else if ((b.type == "paragraph" || b.type == "listItem") && text::IsBlank(JoinedText(b))) {
      continue;
    } else {
      current.body.push_back(b);  // includes headings below level 2
    }
    // The section closes as soon as it holds six body blocks, before it is known whether more
    // follow. A titled section with exactly six is therefore followed by one holding only the
    // continued title.
    if (current.body.size() >= 6) {
      // Built before the call, because close moves the current section away.
      std::vector<Block> next = continuationTitle(current.title);
      close(std::move(next));
    }
  }
  if (!current.Empty()) sections.push_back(std::move(current));
  return sections;
}

std::string ChooseTemplate(const sectionDraft& s) {
  const size_t body = s.body.size();
  if (!s.media.empty()) return body == 0 ? "media-full" : "media-right";
  if (!s.title.empty()) {
    if (body == 0) return "title-only";
    return body <= 2 ? "title-body" : "title-bullets";
  }
  if (body == 1) return "statement";
  return body >= 3 ? "title-bullets" : "title-body";
}

// Nested blocks and table cells count too, since new ids must differ from those as well.
void CollectIds(const std::vector<Block>& blocks, std::unordered_set<std::string>& ids) {
  for (const auto& b : blocks) {
    ids.insert(b.id);
    CollectIds(b.blocks, ids);
    for (const auto& row : b.rows)
      for (const auto& cell : row.cells) CollectIds(cell.blocks, ids);
  }
}

// One counter for the whole build; ids the document already uses are skipped
// so a rebuilt deck never repeats one.
struct IdMaker {
  std::unordered_set<std::string> used;
  int64_t counter = 0;
  std::string Next(std::string_view word) {
    for (;;) {
      std::string id = fmt::format("deck-{}-{}", word, ++counter);
      if (used.insert(id).second) return id;
    }
  }
};

}  // namespace

Result<NativeDocument> BuildPresentation(const std::optional<PresentationTheme>& theme, const NativeDocument& doc) {
  NativeDocument out = doc;
  out.kind = "presentation";
  std::vector<sectionDraft> sections = segmentIntoSections(doc.blocks);
  // An empty document still gets one section, so slide 1 exists.
  if (sections.empty()) sections.emplace_back();

  NUVRA_TRY(PresentationState state, DecodePresentationState(doc));
  state.autoSplit = "none";
  state.blockOverrides.clear();
  state.extraBlocks.clear();
  if (theme) state.theme = theme;

  IdMaker ids;
  CollectIds(doc.blocks, ids.used);
  std::vector<Block> blocks = doc.blocks;
  // Runs before the breaks are added, so those stay visible. Three sections need two breaks.
  for (const auto& b : blocks) state.blockOverrides[b.id].hidden = true;
  for (size_t i = 1; i < sections.size(); ++i) {
    Block br;
    br.id = ids.Next("break");
    br.type = "pageBreak";
    blocks.push_back(std::move(br));
  }

  for (size_t i = 0; i < sections.size(); ++i) {
    const sectionDraft& s = sections[i];
    SlideContent content;
    content.templateId = ChooseTemplate(s);
    auto copy = [&](const std::vector<Block>& from, std::vector<Block>& to, std::string_view word) {
      for (const auto& b : from) {
        to.push_back(b);
        to.back().id = ids.Next(word);
      }
    };
    copy(s.title, content.title, "title");
    copy(s.body, content.body, "body");
    copy(s.media, content.media, "media");
    content.theme = state.theme;  // text colours that fit the deck's backgrounds
    content.fontScale = 1;
    auto placed = PlaceSlideContent(static_cast<int64_t>(i + 1), content);
    state.extraBlocks.insert(state.extraBlocks.end(), placed.begin(), placed.end());
  }

  // Only an empty document gets here: one section adds no break, so a blank paragraph is put in.
  if (blocks.empty()) {
    Block empty;
    empty.id = ids.Next("empty");
    empty.type = "paragraph";
    blocks.push_back(std::move(empty));
  }
  out.blocks = std::move(blocks);
  return WithPresentationState(out, state);
}

}  // namespace nuvra::workdoc
