/*
 * Applies one written instruction to one slide of an open presentation. Studio::EditJSON decodes
 * the request, rebuilds a slide plan from the stored presentation view, has the model design one
 * slide and writes that slide back. An insert first opens a gap and renumbers later slides, a
 * replace first clears the slide, and both then end in placeDeckEditSlide. Slide numbers count
 * from 1. The document helpers return changed copies, so each step must work on the result of the
 * one before it.
 */
#include "internal/ai/deck/edit.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "internal/ai/deck/candidates.h"
#include "internal/ai/deck/quality.h"
#include "internal/ai/deck/slide_plan.h"
#include "internal/ai/deck/studio_prompts.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/placement.h"
#include "nuvra-shared/workdoc/templates.h"

namespace nuvra::ai::deck {

using domain::PlannedSlide;
using workdoc::Block;
using workdoc::NativeDocument;
using workdoc::PresentationState;

namespace {

std::string trimmed(std::string_view s) { return std::string(text::TrimSpace(s)); }

const std::string& styleRole(const Block& b) { return b.attrs->styleRole; }

// Gathers the ids that new blocks must avoid. An extra block carries two, its own and that of the
// block inside it, and both are reserved.
std::set<std::string, std::less<>> usedBlockIDs(const NativeDocument& doc) {
  std::set<std::string, std::less<>> used;
  for (const Block& b : doc.blocks) used.insert(b.id);
  for (const auto& extra : workdoc::ReadPresentationState(doc).extraBlocks) {
    used.insert(extra.id);
    used.insert(extra.block.id);
  }
  return used;
}

// Returns the lowest free number, so gaps are filled: with edit-anchor-1 and edit-anchor-3 taken,
// the result is edit-anchor-2.
std::string firstFreeID(const std::set<std::string, std::less<>>& used, std::string_view prefix) {
  for (int n = 1;; ++n) {
    std::string id = fmt::format("{}-{}", prefix, n);
    if (!used.contains(id)) return id;
  }
}

// Opens a gap after n by moving higher keys up one: keys 1, 2, 3 with n = 1 become 1, 3, 4.
// Building a new map keeps a moved entry from landing on one that has not moved yet, and no two
// keys can meet.
template <class V>
std::map<int64_t, V> shiftedAbove(const std::map<int64_t, V>& in, int64_t n) {
  std::map<int64_t, V> out;
  for (const auto& [k, v] : in) out.emplace(k > n ? k + 1 : k, v);
  return out;
}

}  // namespace

Result<domain::DeckEditRequest> decodeDeckEditRequest(std::string_view text) {
  domain::DeckEditRequest request;
  if (auto st = json::UnmarshalInto(text, request); !st) return Fail(Wrapf(st.error(), "decode deck edit request"));
  request.provider = text::ToLower(text::TrimSpace(request.provider));
  request.model = trimmed(request.model);
  request.instruction = trimmed(request.instruction);
  request.operation = trimmed(request.operation);
  request.brief = request.brief.Normalize();
  // The instruction was trimmed above, so one made of blanks is refused too.
  if (request.instruction.empty()) return Fail(Error("escribe qué quieres cambiar en la presentación", ErrorCode::kUserMessage));
  return request;
}

// A body with k page breaks holds k + 1 slides, so even an empty document counts as one. Extra
// blocks may sit on a higher slide than the breaks reach: two breaks and an extra block on slide 5
// give 5.
int64_t deckEditSlideCount(const NativeDocument& doc, const PresentationState& state) {
  int64_t count = 1;
  for (const Block& b : doc.blocks)
    if (b.type == "pageBreak") ++count;
  for (const auto& extra : state.extraBlocks) count = std::max(count, extra.slideIndex);
  return count;
}

// Topic and theme are filled in only when the request left them out, the theme from the deck first
// and then from the first preset. The slide count is always taken from the deck, whatever the
// request said. Normalizing comes last so that it sees the filled values.
domain::DeckBrief deckEditBrief(const domain::DeckBrief& in, const NativeDocument& doc,
                                const PresentationState& state) {
  domain::DeckBrief brief = in;
  if (text::IsBlank(brief.topic)) brief.topic = doc.metadata.title;
  if (brief.themeId.empty()) brief.themeId = state.theme ? state.theme->id : workdoc::PresetThemes().front().id;
  brief.slideCount = deckEditSlideCount(doc, state);
  return brief.Normalize();
}

// Stored art direction is optional. When it is absent, is not under an object or fails to decode,
// a default one is normalized against the brief instead, and the edit goes on.
domain::DeckArtDirection deckEditArtDirection(const NativeDocument& doc, const domain::DeckBrief& brief) {
  domain::DeckArtDirection art;
  if (auto ai = doc.extensions.find("ai"); ai != doc.extensions.end() && ai->second.is_object()) {
    if (auto member = ai->second.find("artDirection"); member != ai->second.end()) {
      json::Value copy = *member;
      // Decoding into a separate value keeps a half-filled result of a failed decode out of the
      // returned art direction.
      domain::DeckArtDirection decoded;
      if (json::Decode(copy, decoded)) art = std::move(decoded);
    }
  }
  return normalizeArtDirection(art, brief);
}

// Runs are joined with nothing between them, because they are pieces of one text. Only the outer
// ends are trimmed.
std::string deckEditBlockText(const Block& block) {
  std::string out;
  for (const auto& run : block.content) out += run.text;
  return trimmed(out);
}

// A block without rows gives no table, so the slide does not count as having one.
std::optional<domain::PlannedTable> plannedTableFromBlock(const Block& block) {
  if (block.rows.empty()) return std::nullopt;
  domain::PlannedTable table;
  for (const auto& row : block.rows) {
    std::vector<std::string> cells;
    for (const auto& cell : row.cells) {
      std::vector<std::string> parts;
      for (const Block& b : cell.blocks)
        if (std::string t = deckEditBlockText(b); !t.empty()) parts.push_back(std::move(t));
      // A blank cell is kept as an empty string, which leaves the later cells of the row in their
      // columns.
      cells.push_back(text::Join(parts, " "));
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

// Rebuilds a slide from its extra blocks, in stored order. That order decides the roles: the first
// non-empty heading without a special role becomes the title, and later headings join the body
// text.
PlannedSlide plannedSlideFromDeck(int64_t slideNumber, const NativeDocument&, const PresentationState& state) {
  PlannedSlide slide;
  slide.id = fmt::format("slide-{}", slideNumber);
  if (auto t = state.slideTransitions.find(slideNumber); t != state.slideTransitions.end()) slide.transition = t->second;

  std::vector<std::string> paragraphs;
  for (const auto& extra : state.extraBlocks) {
    if (extra.slideIndex != slideNumber) continue;
    const Block& b = extra.block;
    std::string t = deckEditBlockText(b);
    // The compiler marks an eyebrow line by its style role; it stays one.
    bool eyebrow = (b.type == "heading" || b.type == "paragraph") && styleRole(b) == "slide-eyebrow" &&
                   slide.eyebrow.empty() && !t.empty();
    // Only the first eyebrow is taken here. A later one falls through to the heading or paragraph
    // rules below.
    if (eyebrow) {
      slide.eyebrow = std::move(t);
    } else if (b.type == "image") {
      if (!b.image) continue;
      domain::PlannedComponent c;
      // An existing image becomes an image-slot component that keeps its asset id, so a redesign
      // can still point to the same picture.
      c.componentId = "image-slot";
      c.props["assetId"] = b.image->assetId;
      c.props["purpose"] = "Imagen existente de la presentación";
      c.props["alt"] = b.image->alt;
      c.props["fit"] = "cover";
      slide.components.push_back(std::move(c));
    } else if (b.type == "table") {
      // With several tables on a slide, the last one read wins.
      slide.table = plannedTableFromBlock(b);
    } else if (b.type == "heading") {
      if (styleRole(b) == "slide-subtitle" && slide.subtitle.empty()) {
        slide.subtitle = std::move(t);
      } else if (slide.title.empty()) {
        // An empty heading leaves the title empty, so the next heading can still fill it.
        slide.title = std::move(t);
      } else if (!t.empty()) {
        paragraphs.push_back(std::move(t));
      }
    } else if (b.type == "listItem") {
      if (!t.empty()) slide.bullets.items.push_back(std::move(t));
    } else if (b.type == "component") {
      slide.components.push_back(domain::PlannedComponent{b.componentId, b.props, {}});
    } else if (b.type == "paragraph") {
      if (styleRole(b) == "slide-subtitle" && slide.subtitle.empty()) {
        slide.subtitle = std::move(t);
      } else if (!t.empty()) {
        paragraphs.push_back(std::move(t));
      }
    }
  }
  slide.body = text::Join(paragraphs, "\n\n");

  // The content built here is used for its template id alone, so the role name is good enough as a
  // block id.
  SlideIDGenerator roleName = [](std::string_view role) { return std::string(role); };
  slide.templateId =
      slideContentFromPlan(static_cast<int>(slideNumber), roleName, slide, domain::DeckBrief{}.Normalize())
          .content.templateId;
  return slide;
}

domain::DeckOutlineSlide deckEditOutlineEntry(const PlannedSlide& slide, int64_t slideNumber, int64_t slideCount) {
  domain::DeckOutlineSlide entry;
  entry.id = slide.id;
  entry.title = slide.title;
  // The first slide is tested first, so the one slide of a single-slide deck is a cover and not a
  // close.
  entry.role = slideNumber == 1 ? "cover" : slideNumber == slideCount ? "close" : "evidence";
  if (!slide.components.empty() || slide.table) {
    entry.visualIntent = "Conservar el recurso visual como evidencia del mensaje.";
  } else if (slide.bullets.items.size() < 3) {
    entry.visualIntent = "Composición editorial centrada en la afirmación principal.";
  } else {
    entry.visualIntent = "Distribuir las ideas para que se comparen con claridad.";
  }
  return entry;
}

// Slides and outline entries are built in step, one of each per slide number. Normalizing can
// shorten the outline, so its size must be checked before it is indexed by slide number.
EditableDeckPlan editableDeckPlan(const NativeDocument& doc, const PresentationState& state,
                                  const domain::DeckBrief& brief) {
  EditableDeckPlan out;
  int64_t count = deckEditSlideCount(doc, state);
  domain::DeckOutline outline;
  outline.title = doc.metadata.title;
  outline.artDirection = deckEditArtDirection(doc, brief);
  for (int64_t n = 1; n <= count; ++n) {
    PlannedSlide slide = plannedSlideFromDeck(n, doc, state);
    // The placeholder is set before the outline entry is made, because the entry copies the title.
    if (slide.title.empty()) slide.title = fmt::format("Diapositiva {}", n);
    outline.slides.push_back(deckEditOutlineEntry(slide, n, count));
    out.slides.push_back(std::move(slide));
  }
  out.outline = normalizeOutline(outline, brief);
  return out;
}

// The two known operation names win over the text. With anything else, the instruction is searched
// for an insert word: "Inserta un cierre" inserts, while "Cambia el título" matches none and
// replaces.
std::string resolveDeckEditOperation(std::string_view operation, std::string_view instruction) {
  if (operation == kDeckEditInsertAfter || operation == kDeckEditReplaceSlide) return std::string(operation);
  static constexpr std::array<std::string_view, 8> kInsertWords = {
      "agrega", "añade", "anade", "inserta", "nueva slide", "nueva diapositiva", "add slide", "insert"};
  std::string lower = text::ToLower(text::TrimSpace(instruction));
  for (std::string_view word : kInsertWords)
    if (lower.find(word) != std::string::npos) return kDeckEditInsertAfter;
  return kDeckEditReplaceSlide;
}

std::string nextDeckEditSlideID(const std::vector<PlannedSlide>& slides) {
  std::set<std::string, std::less<>> used;
  for (const auto& s : slides) used.insert(s.id);
  // The plan numbers its slides from slide-1, so with three slides the first try, slide-4, is
  // already free. The loop covers lists whose ids are numbered differently.
  for (size_t n = slides.size() + 1;; ++n) {
    std::string id = fmt::format("slide-{}", n);
    if (!used.contains(id)) return id;
  }
}

// Gets one slide from the model, checks its copy, lets the visual review choose a composition, and
// falls back to a locally generated candidate when there is none. Model, parse and copy errors end
// the edit, while a failed review only adds a warning.
Result<DeckEditDesign> designDeckEditSlide(const Studio& studio, const Context& ctx, std::string_view operation,
                                           const std::vector<PlannedSlide>& previous,
                                           const domain::DeckStudioRequest& request,
                                           const domain::DeckOutlineSlide& outlineSlide, const PlannedSlide& current,
                                           std::string_view instruction) {
  const domain::DeckBrief& brief = request.brief;
  const domain::DeckOutline outline = request.outline.value_or(domain::DeckOutline{});
  std::string system = deckEditSystemPrompt(brief);
  std::string user = deckEditUserPrompt(operation, previous, instruction, brief, outline, outlineSlide, current);
  NUVRA_TRY(std::string reply, studio.askModelWithImages(ctx, system, user, 5200, 0.45, request, {}));
  // A cancelled edit stops before the review call.
  NUVRA_CHECK(ctx.Err());
  NUVRA_TRY(auto slides, parsePlannedSlides(reply, "edición de presentación"));

  DeckEditDesign out;
  // Only the first slide of the reply is used, and its id is replaced with that of the outline
  // entry, so the model cannot rename the slide.
  PlannedSlide slide = std::move(slides.front());
  slide.id = outlineSlide.id;
  // The title is filled before the copy check, so that check sees the slide with its fallback
  // title.
  if (text::IsBlank(slide.title)) slide.title = outlineSlide.title;
  NUVRA_CHECK(validatePlannedSlideCopy(slide));

  SlideReview review = studio.reviewSlide(ctx, previous, "", request, outlineSlide, slide);
  // Cancellation is checked before the review status, so a cancelled review ends the edit and is
  // not turned into a warning about the critic.
  NUVRA_CHECK(ctx.Err());
  out.candidates = review.candidates;
  if (!review.status) {
    out.warnings.push_back(
        "La edición usó la mejor composición validada localmente porque el crítico visual no devolvió una selección "
        "válida.");
  } else if (review.slide) {
    slide = std::move(*review.slide);
  }

  // Reached, for example, when the review failed on a slide that has no composition yet. The first
  // candidate is taken, and the candidate count is replaced with the size of this new list.
  if (!slide.composition) {
    auto candidates = generateSlideCandidates(previous, slide, outlineSlide, outline.artDirection, brief);
    out.candidates = static_cast<int64_t>(candidates.size());
    if (candidates.empty()) return Fail(Error("no se encontró una composición segura para la edición", ErrorCode::kUserMessage));
    slide = candidates.front().slide;
  }
  // The check covers the reviewed slide and the local fallback alike, so neither route skips it.
  NUVRA_CHECK(validateCandidateGeometry(slide, brief));
  out.slide = std::move(slide);
  return out;
}

std::string nextDeckEditBlockID(const NativeDocument& doc, std::string_view prefix) {
  return firstFreeID(usedBlockIDs(doc), prefix);
}

// The extra set holds ids already chosen for blocks that are not yet in the document, where a
// search of the document alone would miss them.
std::string nextDeckEditBlockIDWithExtra(const NativeDocument& doc, std::string_view prefix,
                                         const std::set<std::string, std::less<>>& extra) {
  auto used = usedBlockIDs(doc);
  used.insert(extra.begin(), extra.end());
  return firstFreeID(used, prefix);
}

// Adds an empty slide after slide n. The new break and anchor go just before the nth page break,
// the one that ends slide n. With body A, break, B and n = 1, the result is A, new break, anchor,
// break, B, so B becomes slide 3. If the body has fewer than n breaks, the pair goes at the end.
NativeDocument insertDeckEditSlide(int64_t n, const NativeDocument& doc) {
  std::string anchorID = nextDeckEditBlockID(doc, "edit-anchor");
  std::string breakID = nextDeckEditBlockIDWithExtra(doc, "edit-break", {anchorID});

  NativeDocument out = doc;
  auto at = out.blocks.end();
  int64_t breaks = 0;
  for (auto it = out.blocks.begin(); it != out.blocks.end(); ++it) {
    // The counter moves only on page breaks, because the type test comes first.
    if (it->type == "pageBreak" && ++breaks == n) {
      at = it;
      break;
    }
  }
  Block pageBreak;
  pageBreak.id = breakID;
  pageBreak.type = "pageBreak";
  Block anchor;
  anchor.id = anchorID;
  anchor.type = "paragraph";
  // Inserting invalidates the old iterator, so the returned one is used to put the anchor right
  // behind the new break.
  at = out.blocks.insert(at, std::move(pageBreak));
  out.blocks.insert(at + 1, std::move(anchor));

  PresentationState state = workdoc::ReadPresentationState(out);
  // The anchor gives the new page a block in the body but is hidden in the presentation.
  state.blockOverrides[anchorID].hidden = true;
  // Extra blocks, transitions and backgrounds are tied to slides by number, so all three must
  // shift together or later slides would take on each other's content. Slide n itself stays put.
  for (auto& extra : state.extraBlocks)
    if (extra.slideIndex > n) ++extra.slideIndex;
  state.slideTransitions = shiftedAbove(state.slideTransitions, n);
  state.slideBackgrounds = shiftedAbove(state.slideBackgrounds, n);
  return workdoc::WithPresentationState(out, state);
}

// Clears what is stored for slide n in the presentation view but leaves the page breaks alone, so
// no slide is renumbered. The transition and background go too, since the new slide may set
// neither.
NativeDocument replaceDeckEditSlide(int64_t n, const NativeDocument& doc) {
  PresentationState state = workdoc::ReadPresentationState(doc);
  std::erase_if(state.extraBlocks, [n](const auto& extra) { return extra.slideIndex == n; });
  state.slideTransitions.erase(n);
  state.slideBackgrounds.erase(n);
  return workdoc::WithPresentationState(doc, state);
}

// Only adds blocks and removes none, so slide n must have been opened or cleared beforehand.
// Otherwise old and new content would share the slide.
NativeDocument placeDeckEditSlide(int64_t n, const NativeDocument& doc, const PlannedSlide& slide,
                                  const domain::DeckBrief& brief) {
  PresentationState state = workdoc::ReadPresentationState(doc);
  workdoc::PresentationTheme theme = state.EffectiveTheme();

  const auto used = usedBlockIDs(doc);
  int counter = 0;
  // The set of used ids is not updated between calls. The growing counter is what keeps ids within
  // one slide apart: a title asked for first gets edit-title-1-1, and a body asked for next gets
  // edit-body-2-1.
  SlideIDGenerator nextID = [&](std::string_view role) {
    return firstFreeID(used, fmt::format("edit-{}-{}", role, ++counter));
  };
  workdoc::SlideContent content = slideContentFromPlan(static_cast<int>(n), nextID, slide, brief).content;
  // The template can bring its own theme, so components and content take the resolved theme before
  // the blocks are placed.
  workdoc::SlideTemplateVisual visual = workdoc::ResolveSlideTemplateVisual(content.templateId, theme);
  styleSlideComponents(content, visual.theme);
  content.theme = visual.theme;
  content.fontScale = 1.0;
  for (auto& extra : workdoc::PlaceSlideContent(n, content)) state.extraBlocks.push_back(std::move(extra));

  if (visual.background && n >= 1) state.SetSlideBackground(n, *visual.background);
  // A transition that is not allowed is dropped, and any earlier entry for the slide is removed
  // with it.
  if (isAllowedSlideTransition(slide.transition)) {
    state.slideTransitions[n] = slide.transition;
  } else {
    state.slideTransitions.erase(n);
  }
  // New blocks were appended at the end, so sorting brings them back among their slide's
  // neighbours. Ids are compared as text within a slide.
  std::stable_sort(state.extraBlocks.begin(), state.extraBlocks.end(), [](const auto& a, const auto& b) {
    if (a.slideIndex != b.slideIndex) return a.slideIndex < b.slideIndex;
    return a.id < b.id;
  });
  return workdoc::WithPresentationState(doc, state);
}

std::string deckEditSummary(std::string_view operation, int64_t slideNumber) {
  if (operation == kDeckEditInsertAfter) return fmt::format("Agregué y diseñé la diapositiva {}.", slideNumber);
  return fmt::format("Actualicé y revisé la diapositiva {}.", slideNumber);
}

// The changed document travels back inside the returned JSON and nothing is saved here, so a
// failure at any step leaves the caller with the deck it sent.
Result<std::string> Studio::EditJSON(const Context& ctx, std::string_view requestJSON) const {
  NUVRA_TRY(auto request, decodeDeckEditRequest(requestJSON));
  NUVRA_CHECK(validateDeckStudioModel(request.provider, request.model));
  NativeDocument doc = std::move(request.document);
  if (doc.kind != "presentation") return Fail(Error("el copiloto de presentación necesita un deck abierto", ErrorCode::kUserMessage));
  if (auto st = doc.Validate(); !st) return Fail(Wrapf(st.error(), "el deck activo no es válido"));
  // An unreadable presentation view could not be written back: the edit
  // would be lost while reported as done.
  auto decodedState = workdoc::DecodePresentationState(doc);
  if (!decodedState) return Fail(Wrapf(decodedState.error(), "el deck activo no es válido"));
  // This is the view from before the edit. It serves planning, while the functions that change the
  // document read the state again from the copy they are given.
  const PresentationState& state = *decodedState;

  domain::DeckStudioRequest studioRequest;
  studioRequest.provider = request.provider;
  studioRequest.model = request.model;
  studioRequest.brief = deckEditBrief(request.brief, doc, state);
  const domain::DeckBrief& brief = studioRequest.brief;
  EditableDeckPlan plan = editableDeckPlan(doc, state, brief);
  const auto count = static_cast<int64_t>(plan.slides.size());
  // The count is at least 1, so the range is valid. In a deck of five slides, 0 selects the first
  // and 99 selects the last.
  int64_t selected = std::clamp<int64_t>(request.selectedSlideIndex, 1, count);
  std::string operation = resolveDeckEditOperation(request.operation, request.instruction);

  PlannedSlide toDesign;
  domain::DeckOutlineSlide entry;
  if (operation == kDeckEditInsertAfter) {
    // An insert has no slide to start from, so a placeholder is designed instead, and the
    // instruction is passed on as the intent of its outline entry.
    toDesign.id = nextDeckEditSlideID(plan.slides);
    toDesign.templateId = "title-bullets";
    toDesign.title = "Nueva diapositiva";
    toDesign.transition = "fade";
    entry.id = toDesign.id;
    entry.title = toDesign.title;
    entry.intent = request.instruction;
    entry.role = "evidence";
    entry.visualIntent = "Composición que amplía la historia sin repetir la silueta anterior.";
  } else {
    toDesign = plan.slides[static_cast<size_t>(selected - 1)];
    // The outline keeps at most 30 entries; later slides get theirs from the deck.
    entry = static_cast<size_t>(selected) <= plan.outline.slides.size()
                ? plan.outline.slides[static_cast<size_t>(selected - 1)]
                : deckEditOutlineEntry(toDesign, selected, count);
  }
  std::vector<PlannedSlide> previous(plan.slides.begin(), plan.slides.begin() + (selected - 1));
  studioRequest.outline = plan.outline;

  NUVRA_TRY(DeckEditDesign design, designDeckEditSlide(*this, ctx, operation, previous, studioRequest, entry, toDesign,
                                                       request.instruction));
  PlannedSlide designed = std::move(design.slide);
  // Set again after the design step, so the slide that is placed matches its outline entry
  // whichever candidate was chosen.
  designed.id = entry.id;
  if (text::IsBlank(designed.title)) designed.title = entry.title;

  // The ids of existing assets go along because a replaced slide may keep an image-slot that
  // points to one of them.
  std::set<std::string> deckAssets;
  for (const auto& [id, asset] : doc.assets) deckAssets.insert(id);
  DeckImages images = resolveDeckImages(ctx, {designed}, deckAssets);
  // The resolved slide is taken only when exactly one came back. Otherwise the designed slide goes
  // on as it is.
  if (images.slides.size() == 1) designed = std::move(images.slides.front());
  std::vector<std::string> warnings = std::move(design.warnings);
  for (auto& w : images.warnings) warnings.push_back(std::move(w));

  int64_t slideNumber = selected;
  if (operation == kDeckEditInsertAfter) {
    // The insert takes the number of the slide before the gap, and the new slide gets the next
    // one: with slide 3 selected, it becomes slide 4.
    doc = insertDeckEditSlide(selected, doc);
    slideNumber = selected + 1;
  } else {
    doc = replaceDeckEditSlide(selected, doc);
  }
  doc = placeDeckEditSlide(slideNumber, doc, designed, brief);
  // New assets join before the second validation, so the document is checked in the form in which
  // it is returned. An asset with the same id is overwritten.
  for (auto& [id, asset] : images.assets) doc.assets.insert_or_assign(id, std::move(asset));
  if (auto st = doc.Validate(); !st) return Fail(Wrapf(st.error(), "el cambio de presentación quedó inválido"));

  domain::DeckEditResult result;
  // Counted again from the changed document, so an inserted slide is included.
  result.report.slideCount = deckEditSlideCount(doc, workdoc::ReadPresentationState(doc));
  result.report.warnings = std::move(warnings);
  result.report.imagesRequested = images.requested;
  result.report.imagesResolved = images.resolved;
  result.report.candidatesGenerated = design.candidates;
  result.report.slidesVisuallyReviewed =
      designed.composition && !designed.composition->candidateId.empty() ? 1 : 0;
  result.report.globalAuditCompleted = false;  // an edit never audits the whole deck
  result.document = std::move(doc);
  result.operation = operation;
  result.slideIndex = slideNumber;
  result.summary = deckEditSummary(operation, slideNumber);
  auto text = json::Marshal(result);
  if (!text) return Fail(Wrapf(text.error(), "marshal deck edit"));
  return std::move(*text);
}

}  // namespace nuvra::ai::deck
