/*
 * Compiles a planned deck into a native presentation document. Each slide's text is stripped of
 * markup and sorted into roles (eyebrow, title, subtitle, body, media), a template that can hold
 * those blocks is chosen, and the blocks are styled and placed as extra blocks of the presentation
 * state. The document flow itself holds only the page breaks between slides. Problems within a
 * slide are repaired and reported as issues, while a null plan, a plan without slides or an
 * invalid result fails the compilation. A single id counter runs through the whole deck, so the
 * order in which blocks are built decides their ids.
 */
#include "internal/ai/deck/slide_plan.h"

#include <cstring>
#include <memory>

#include <gumbo.h>

#include <fmt/format.h>

#include "internal/ai/deck/quality.h"
#include "internal/ai/domain/slide_components.h"
#include "nuvra-shared/base/html_parse.h"
#include "nuvra-shared/base/text.h"
#include "nuvra-shared/workdoc/presentation.h"

namespace nuvra::ai::deck {

using domain::PreflightIssue;
using workdoc::Block;
using workdoc::SlideContent;
using workdoc::TextRun;

namespace {

// The three kLong limits count characters and only trigger an "info" issue: the text is kept
// whole. The four kMax limits below do drop content.
constexpr size_t kLongTitle = 90;
constexpr size_t kLongBullet = 160;
constexpr size_t kLongBody = 320;
constexpr size_t kMaxTableRows = 6;
constexpr size_t kMaxTableCells = 5;
constexpr size_t kMaxBodyBlocks = 4;
constexpr size_t kMaxMediaBlocks = 2;

PreflightIssue issue(const char* code, const char* severity, std::string message) {
  return PreflightIssue{code, severity, std::move(message), {}, 0};
}


// Appends the text under a node, depth first, with a blank after each text node so that neighbours
// do not fuse: "<p>uno</p><p>dos</p>" gives "uno dos ". Comments and the contents of script and
// style add nothing.
void collectVisibleText(const GumboNode* n, std::string& out) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
    out += n->v.text.text;
    out += ' ';
    return;
  }
  if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE && n->type != GUMBO_NODE_DOCUMENT) return;
  // Gumbo keeps node data in a union, so a document node has no element tag to read. The type has
  // to be tested first, here and when the children are picked.
  if (n->type != GUMBO_NODE_DOCUMENT &&
      (n->v.element.tag == GUMBO_TAG_SCRIPT || n->v.element.tag == GUMBO_TAG_STYLE))
    return;
  const GumboVector& children = n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) collectVisibleText(static_cast<const GumboNode*>(children.data[i]), out);
}

// Character references decoded as in the text of a textarea: no tag is
// recognised there, so the text comes back whole with only entities replaced.
std::string decodeEntities(std::string_view s) {
  // Without an ampersand there is nothing to decode, which spares most plain text a parse.
  if (s.find('&') == std::string_view::npos) return std::string(s);
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_TEXTAREA;
  auto parsed = html::Parse(s, options);
  // If the parse fails the text is returned undecoded rather than lost.
  if (!parsed || !(*parsed)->root) return std::string(s);
  std::string out;
  collectVisibleText((*parsed)->root, out);
  // collectVisibleText adds a blank after each text node; callers collapse blanks.
  return out;
}

// Also trims both ends, since Fields yields only the words between blanks.
std::string collapseWhiteSpace(std::string_view s) { return text::Join(text::Fields(s), " "); }

Block textBlock(std::string id, const char* type, std::string textValue) {
  Block b;
  b.id = std::move(id);
  b.type = type;
  b.content.push_back(TextRun{std::move(textValue), {}, {}});
  return b;
}

// An absent composition stays absent, which differs from one with blank fields. The values are
// passed by position, so their order has to follow the members of SlideComposition.
std::optional<workdoc::SlideComposition> compositionFrom(const domain::PlannedSlide& s) {
  if (!s.composition) return std::nullopt;
  const auto& c = *s.composition;
  return workdoc::SlideComposition{std::string(text::TrimSpace(c.archetype)), std::string(text::TrimSpace(c.focalPoint)),
                                   std::string(text::TrimSpace(c.balance)), std::string(text::TrimSpace(c.rhythm)),
                                   std::string(text::TrimSpace(c.mediaTreatment))};
}

// Gives known components the colours, fonts and entry animation of the theme. It runs after the
// plan's props are copied, so the theme wins where both set the same key. A component id not
// listed here keeps its props and gets no animation.
void styleComponentBlock(Block& b, const workdoc::PresentationTheme& theme) {
  const std::string& id = b.componentId;
  const char* preset = nullptr;
  double speed = 1.0;
  if (id == "chart") {
    b.props["accent"] = theme.accent;
    preset = "fadeUp";
    speed = 0.9;
  } else if (id == "callout") {
    b.props["accent"] = theme.accent;
    b.props["textColor"] = theme.titleColor;
    b.props["fontFamily"] = theme.bodyFont;
    preset = "fadeUp";
  } else if (id == "carousel") {
    b.props["accent"] = theme.accent;
    preset = "scaleIn";
  } else if (id == "image-slot") {
    preset = "fade";
  } else if (id == "animated-text") {
    b.props["fontFamily"] = theme.displayFont;
    b.props["color"] = theme.titleColor;
    b.props["fontSize"] = 3.75;
    b.props["bold"] = true;
    preset = "blurIn";
    speed = 0.95;
  } else if (id == "stat-highlight") {
    b.props["accent"] = theme.accent;
    b.props["fontFamily"] = theme.displayFont;
    preset = "scaleIn";
    speed = 0.9;
  }
  if (preset) b.animation = {{"preset", preset}, {"speed", speed}};
}

}  // namespace

// Reduces model output to one line of visible text. Tags go first, then entities are decoded once
// more. With "&amp;lt;b&amp;gt;" the parse gives "&lt;b&gt;" and the second decoding gives "<b>",
// which stays as literal text. Input with nothing visible, such as "<br>", comes back empty, so
// callers test for emptiness after this call and not before.
std::string sanitizeSlideText(std::string_view value) {
  std::string_view t = text::TrimSpace(value);
  if (t.empty()) return {};
  auto parsed = html::Parse(t);
  if (!parsed || !(*parsed)->document) return collapseWhiteSpace(decodeEntities(t));
  std::string visible;
  collectVisibleText((*parsed)->document, visible);
  // A second decoding: models often escape twice.
  return collapseWhiteSpace(decodeEntities(visible));
}

// Walks nested props and cleans each string it finds. Object keys, numbers, booleans and null pass
// through unchanged, so {"n": 3, "t": "<i>x</i>"} becomes {"n": 3, "t": "x"}.
json::Value sanitizeComponentPropValue(const json::Value& v) {
  if (v.is_string()) return sanitizeSlideText(v.get_ref<const std::string&>());
  if (v.is_object()) {
    json::Value out = json::Value::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = sanitizeComponentPropValue(it.value());
    return out;
  }
  if (v.is_array()) {
    json::Value out = json::Value::array();
    for (const auto& e : v) out.push_back(sanitizeComponentPropValue(e));
    return out;
  }
  return v;
}

std::map<std::string, json::Value> sanitizeComponentProps(const std::map<std::string, json::Value>& props) {
  std::map<std::string, json::Value> out;
  for (const auto& [k, v] : props) out[k] = sanitizeComponentPropValue(v);
  return out;
}

// Gives no block when the table is absent or has no row with cells, so callers never place an
// empty table. Rows past the sixth and cells past the fifth are dropped without an issue.
std::optional<Block> tableBlockFrom(const domain::PlannedTable* table, const std::string& id) {
  if (table == nullptr || table->rows.empty()) return std::nullopt;
  Block b;
  b.id = id;
  b.type = "table";
  for (size_t r = 0; r < table->rows.size() && r < kMaxTableRows; ++r) {
    const auto& texts = table->rows[r];
    if (texts.empty()) continue;
    workdoc::TableRow row;
    for (size_t c = 0; c < texts.size() && c < kMaxTableCells; ++c) {
      workdoc::TableCell cell;
      // Cell ids derive from the table id and the zero-based position in the plan, as in
      // "ai-table-4-r0c1". They draw nothing from the deck counter and are unique as long as the
      // table id is.
      cell.blocks.push_back(textBlock(fmt::format("{}-r{}c{}", id, r, c), "paragraph", sanitizeSlideText(texts[c])));
      row.cells.push_back(std::move(cell));
    }
    row.repeatHeader = r == 0;
    b.rows.push_back(std::move(row));
  }
  if (b.rows.empty()) return std::nullopt;
  return b;
}

// Picks a template from block counts alone, with media weighing most. A title with two body blocks
// gives "title-body", with three "title-bullets". Without a title, a single body block becomes a
// "statement". Subtitle and eyebrow are not considered.
std::string defaultSlideTemplate(const SlideContent& c) {
  size_t body = c.body.size();
  if (!c.media.empty()) return body == 0 ? "media-full" : "media-right";
  if (!c.title.empty()) {
    if (body == 0) return "title-only";
    return body <= 2 ? "title-body" : "title-bullets";
  }
  if (body == 1) return "statement";
  return body >= 3 ? "title-bullets" : "title-body";
}

// The chooser for repairs, with richer layouts than the default one. Two media blocks give
// "two-column" with a body and "media-pair" without; one media block with a subtitle and no body
// gives "hero-media-right". Whatever matches none of its cases goes to defaultSlideTemplate.
std::string chooseRichSlideTemplate(const SlideContent& c) {
  if (c.media.size() >= 2) return c.body.empty() ? "media-pair" : "two-column";
  if (c.media.size() == 1) {
    if (!c.body.empty()) return "media-right";
    return c.subtitle.empty() ? "media-full" : "hero-media-right";
  }
  if (c.body.size() == 3 && !c.title.empty()) return "three-points";
  return defaultSlideTemplate(c);
}

// A template fits when each role that has blocks finds a slot of that role with room for them.
// Empty roles need no slot, and an unknown template does not fit.
bool slideTemplateFits(std::string_view templateID, const SlideContent& c) {
  std::optional<workdoc::SlideTemplate> tmpl = workdoc::ResolveSlideTemplate(templateID, c.composition);
  if (!tmpl) return false;
  const std::pair<const char*, const std::vector<Block>*> roles[] = {
      {"eyebrow", &c.eyebrow}, {"title", &c.title}, {"subtitle", &c.subtitle}, {"body", &c.body}, {"media", &c.media}};
  for (const auto& [role, list] : roles) {
    if (list->empty()) continue;
    const workdoc::SlideSlot* slot = nullptr;
    // Only the first slot of a role is taken into account, so its limit alone decides.
    for (const auto& s : tmpl->slots)
      if (s.role == role) {
        slot = &s;
        break;
      }
    if (slot == nullptr) return false;
    // A limit below 1 means unlimited. Testing that first also keeps a negative value from turning
    // into a huge size_t in the cast.
    if (slot->maxBlocks >= 1 && static_cast<size_t>(slot->maxBlocks) < list->size()) return false;
  }
  return true;
}

// Saves eyebrow and subtitle text when the template has no slot for it by moving it to the front
// of the body. Eyebrow E, subtitle S and body B1, B2 become E, S, B1, B2. Without a body slot
// there is nowhere to move it, so the content stays as it is and slideTemplateFits later decides.
void normalizeSlideRolesForTemplate(SlideContent& c, const workdoc::SlideTemplate& tmpl) {
  if (!tmpl.HasSlot("body")) return;
  std::vector<Block> moved;
  if (!c.eyebrow.empty() && !tmpl.HasSlot("eyebrow")) {
    for (Block& b : c.eyebrow) moved.push_back(std::move(b));
    c.eyebrow.clear();
  }
  if (!c.subtitle.empty() && !tmpl.HasSlot("subtitle")) {
    for (Block& b : c.subtitle) moved.push_back(std::move(b));
    c.subtitle.clear();
  }
  if (moved.empty()) return;
  for (Block& b : c.body) moved.push_back(std::move(b));
  c.body = std::move(moved);
}

// Touches only component blocks. Tables in media and text in the body take no props or animation
// from here.
void styleSlideComponents(SlideContent& content, const workdoc::PresentationTheme& theme) {
  for (auto* list : {&content.media, &content.body})
    for (Block& b : *list)
      if (b.type == "component") styleComponentBlock(b, theme);
}

// Builds the content of slide k, counted from 1, and collects the issues found on the way. Blocks
// come first and the template last, because the choice depends on how many blocks each role ended
// up with. Body order is bullets, the body paragraph, then components.
SlideContentFromPlan slideContentFromPlan(int k, const SlideIDGenerator& nextID, const domain::PlannedSlide& slide,
                                          const domain::DeckBrief& brief) {
  SlideContentFromPlan out;
  SlideContent& c = out.content;
  auto& issues = out.issues;
  // Set before anything else because each template lookup further down is resolved together with
  // the composition.
  c.composition = compositionFrom(slide);

  if (std::string title = sanitizeSlideText(slide.title); !title.empty()) {
    if (text::RuneCount(title) > kLongTitle)
      issues.push_back(issue("title_autofit", "info",
                             fmt::format("El título de la diapositiva {} es largo; se conservó completo y se ajustará "
                                         "dentro de su bloque.",
                                         k)));
    Block b = textBlock(nextID("title"), "heading", std::move(title));
    b.level = 1;
    b.attrs.edit().styleRole = "slide-title";
    c.title.push_back(std::move(b));
  }
  if (std::string sub = sanitizeSlideText(slide.subtitle); !sub.empty()) {
    if (text::RuneCount(sub) > kLongTitle)
      issues.push_back(issue(
          "subtitle_autofit", "info",
          fmt::format("El subtítulo de la diapositiva {} se conservó completo y se ajustará dentro de su bloque.", k)));
    c.subtitle.push_back(textBlock(nextID("subtitle"), "paragraph", std::move(sub)));
  }
  const auto& bullets = slide.bullets.items;
  // The cap follows from the brief, so the same plan can keep more or fewer bullets from one deck
  // to another.
  size_t cap = static_cast<size_t>(brief.MaxBulletsPerSlide());
  if (bullets.size() > cap)
    issues.push_back(issue("bullets_truncated", "warning",
                           fmt::format("La diapositiva {} traía {} viñetas; se conservaron {} para que siga siendo "
                                       "legible.",
                                       k, bullets.size(), cap)));
  for (size_t i = 0; i < bullets.size() && i < cap; ++i) {
    std::string b = sanitizeSlideText(bullets[i]);
    if (b.empty()) continue;
    if (text::RuneCount(b) > kLongBullet)
      issues.push_back(
          issue("bullet_autofit", "info", fmt::format("Una viñeta de la diapositiva {} es larga; se conservó completa.", k)));
    c.body.push_back(textBlock(nextID("bullet"), "listItem", std::move(b)));
  }
  if (std::string body = sanitizeSlideText(slide.body); !body.empty()) {
    if (text::RuneCount(body) > kLongBody)
      issues.push_back(issue("body_autofit", "info",
                             fmt::format("El texto de la diapositiva {} es largo; se conservó completo y se ajustará "
                                         "dentro de su bloque.",
                                         k)));
    c.body.push_back(textBlock(nextID("body"), "paragraph", std::move(body)));
  }
  if (std::string eyebrow = sanitizeSlideText(slide.eyebrow); !eyebrow.empty())
    c.eyebrow.push_back(textBlock(nextID("eyebrow"), "paragraph", std::move(eyebrow)));

  // The id is drawn even when the slide has no table, so the numbers of the blocks after it do not
  // depend on whether there is one.
  std::string tableID = nextID("table");
  // The table enters media before the components and uses one of its two places, which leaves room
  // for a single media component.
  if (auto table = tableBlockFrom(slide.table ? &*slide.table : nullptr, tableID)) c.media.push_back(std::move(*table));

  for (const domain::PlannedComponent& pc : slide.components) {
    std::string id(text::TrimSpace(pc.componentId));
    if (id.empty()) continue;
    const domain::PresentationComponentDescriptor* desc = domain::FindPresentationComponent(id);
    // A descriptor whose own id differs from the text asked for counts as unknown too, so the
    // block below carries only ids that exist exactly as written.
    if (desc == nullptr || desc->id != id) {
      issues.push_back(issue("unknown_component", "warning",
                             fmt::format("El componente {} de la diapositiva {} no existe y se omitió.", text::Quote(id), k)));
      continue;
    }
    // Only the exact slot "body" leads to the body. An empty or unfamiliar slot puts the component
    // in media.
    bool toBody = pc.slot == "body";
    std::vector<Block>& target = toBody ? c.body : c.media;
    // The limit counts blocks already present: three bullets and a paragraph fill the four body
    // places, and a body component is then left out. It holds back components only, never the
    // bullets themselves.
    if (target.size() >= (toBody ? kMaxBodyBlocks : kMaxMediaBlocks)) {
      issues.push_back(issue("visuals_truncated", "warning",
                             fmt::format("La diapositiva {} traía demasiados elementos visuales; se conservaron sólo "
                                         "los que caben legibles.",
                                         k)));
      continue;
    }
    Block b;
    // Drawn after the checks, so an omitted component uses up no number.
    b.id = nextID("component");
    b.type = "component";
    b.componentId = id;
    b.version = desc->version;
    b.props = sanitizeComponentProps(pc.props);
    target.push_back(std::move(b));
  }

  // An empty request takes the default silently, a known template is honoured after stray roles
  // are moved, and an unknown one takes the default and leaves an issue.
  std::string requested(text::TrimSpace(slide.templateId));
  if (requested.empty()) {
    c.templateId = defaultSlideTemplate(c);
  } else if (auto tmpl = workdoc::ResolveSlideTemplate(requested, c.composition)) {
    c.templateId = requested;
    normalizeSlideRolesForTemplate(c, *tmpl);
  } else {
    c.templateId = defaultSlideTemplate(c);
    issues.push_back(issue("unknown_template", "info",
                           fmt::format("Plantilla {} desconocida en la diapositiva {}; se usó {}.", text::Quote(requested),
                                       k, text::Quote(c.templateId))));
  }
  // Runs after the roles were moved, since that may be what makes the template fit. If it still
  // does not, the chooser goes by block counts, and roles are moved again because the new template
  // may lack an eyebrow or subtitle slot that the old one had.
  if (!slideTemplateFits(c.templateId, c)) {
    std::string before = c.templateId;
    c.templateId = chooseRichSlideTemplate(c);
    if (auto tmpl = workdoc::ResolveSlideTemplate(c.templateId, c.composition)) normalizeSlideRolesForTemplate(c, *tmpl);
    issues.push_back(issue("layout_repaired", "info",
                           fmt::format("La plantilla {} de la diapositiva {} no admitía todo el contenido; se cambió "
                                       "por {}.",
                                       text::Quote(before), k, text::Quote(c.templateId))));
  }
  return out;
}

// Assembles the whole deck. Only a null plan, an empty one or a failed validation leaves an error
// in out.document. The issues gathered up to then are returned in either case.
SlidePlanCompilation compileSlidePlanWithBrief(std::string_view title, const domain::DocumentPlan* plan,
                                               const domain::DeckBrief& brief) {
  SlidePlanCompilation out;
  if (plan == nullptr) {
    out.document = Fail(Error("slide plan is required"));
    return out;
  }
  if (plan->slides.empty()) {
    out.document = Fail(Error("the plan did not produce any slide"));
    return out;
  }
  auto& issues = out.issues;
  size_t count = std::min(plan->slides.size(), kMaxPlanSlides);
  if (plan->slides.size() > kMaxPlanSlides)
    issues.push_back(issue("slides_truncated", "warning",
                           fmt::format("El plan traía {} diapositivas; se conservaron las primeras {}.",
                                       plan->slides.size(), kMaxPlanSlides)));

  workdoc::NativeDocument doc = workdoc::NewNativeDocument(title);
  doc.kind = "presentation";

  workdoc::PresentationTheme theme = workdoc::DefaultPresentationTheme();
  // Theme ids must match exactly. An unknown one keeps the default theme and is reported, while an
  // empty one means the default was wanted and is not.
  if (!plan->themeId.empty()) {
    bool found = false;
    for (const auto& t : workdoc::PresetThemes())
      if (t.id == plan->themeId) {
        theme = t;
        found = true;
        break;
      }
    if (!found)
      issues.push_back(issue("unknown_theme", "info",
                             fmt::format("Tema {} desconocido; se usó {}.", text::Quote(plan->themeId),
                                         text::Quote(theme.id))));
  }

  // The state is read once, filled in during the loop and written back in one step after
  // doc.blocks is set. Changes made to it after that step would not reach the document.
  workdoc::PresentationState state = workdoc::ReadPresentationState(doc);
  state.autoSplit = "none";
  state.theme = theme;
  state.slideTransitions.clear();
  // One counter for all slides and roles keeps ids unique: a title and its first bullet get
  // "ai-title-1" and "ai-bullet-2". The lambda refers to this local variable, so it must not
  // outlive the function.
  int counter = 0;
  SlideIDGenerator nextID = [&counter](std::string_view role) { return fmt::format("ai-{}-{}", role, ++counter); };

  std::vector<Block> flow;
  for (size_t i = 0; i < count; ++i) {
    const int k = static_cast<int>(i) + 1;
    const domain::PlannedSlide& slide = plan->slides[i];
    // Breaks go between slides, never before the first, so three slides produce two.
    if (k > 1) {
      Block br;
      br.id = nextID("break");
      br.type = "pageBreak";
      flow.push_back(std::move(br));
    }
    SlideContentFromPlan built = slideContentFromPlan(k, nextID, slide, brief);
    for (auto& is : built.issues) issues.push_back(std::move(is));
    SlideContent& content = built.content;
    // A template may alter the deck theme, so components and content use the theme resolved for
    // this slide. Styling has to come before placement, which turns the content into the extra
    // blocks that are kept.
    workdoc::SlideTemplateVisual visual = workdoc::ResolveSlideTemplateVisual(content.templateId, theme);
    styleSlideComponents(content, visual.theme);
    content.theme = visual.theme;
    content.fontScale = 1.0;
    for (auto& extra : workdoc::PlaceSlideContent(k, content)) state.extraBlocks.push_back(std::move(extra));
    if (visual.background) {
      // An empty kind or "inherit" means the slide has no background of its own, so an entry for
      // it is removed instead of stored. The keys are slide numbers from 1, as for transitions.
      if (visual.background->kind.empty() || visual.background->kind == "inherit") state.slideBackgrounds.erase(k);
      else state.slideBackgrounds[k] = *visual.background;
    }
    if (!slide.transition.empty()) {
      // An unknown transition costs the slide only its effect and adds an issue. The match is
      // case-sensitive, so "Fade" is ignored.
      if (isAllowedSlideTransition(slide.transition)) {
        state.slideTransitions[k] = slide.transition;
      } else {
        issues.push_back(issue("unknown_transition", "info",
                               fmt::format("Transición {} desconocida en la diapositiva {}; se ignoró.",
                                           text::Quote(slide.transition), k)));
      }
    }
  }
  // A deck of one slide has no breaks and would leave the flow empty, so a single blank paragraph
  // stands in.
  if (flow.empty()) {
    Block anchor;
    anchor.id = nextID("anchor");
    anchor.type = "paragraph";
    flow.push_back(std::move(anchor));
  }
  doc.blocks = std::move(flow);
  doc = workdoc::WithPresentationState(doc, state);
  // Checks the finished document, after the presentation state has been written into it.
  if (auto valid = doc.Validate(); !valid) {
    out.document = Fail(Error::Wrap("compiled deck is invalid", valid.error()));
    return out;
  }
  out.document = std::move(doc);
  return out;
}

// Compiles without a brief from the user: a default one is normalised, and the bullet cap is the
// one that follows from it.
SlidePlanCompilation CompileSlidePlan(std::string_view title, const domain::DocumentPlan* plan) {
  return compileSlidePlanWithBrief(title, plan, domain::DeckBrief{}.Normalize());
}

}  // namespace nuvra::ai::deck
