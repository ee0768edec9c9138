// The assistant's document action and the plan that may come with it: what to
// do with the editor's content, the content, and for structured work the
// document or slide plan. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/error.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/workdoc/document.h"

namespace nuvra::ai::domain {

// What a document action does with the editor's content.
using DocumentMode = std::string;

inline constexpr const char* kModeAnswer = "answer";
inline constexpr const char* kModeInsertAfterSelection = "insertAfterSelection";
inline constexpr const char* kModeReplaceSelection = "replaceSelection";
inline constexpr const char* kModeReplaceDocument = "replaceDocument";
inline constexpr const char* kModeDeleteSelection = "deleteSelection";

// An integer that also reads from a quoted number; written as a plain number.
struct FlexibleInt {
  int64_t value = 0;
  FlexibleInt() = default;
  FlexibleInt(int64_t v) : value(v) {}  // NOLINT: reads as the integer it holds
  operator int64_t() const { return value; }
  bool operator==(const FlexibleInt&) const = default;
};
void JsonEncode(json::Writer& w, const FlexibleInt& v);
// null and "" leave the value unchanged; else "valor entero inválido %q".
Status JsonDecode(json::Value& node, FlexibleInt& v);
inline bool JsonIsEmpty(const FlexibleInt& v) { return v.value == 0; }

// A list of texts that also reads from one string (split at line feeds);
// written as a plain array.
struct FlexibleStringList {
  std::vector<std::string> items;
  FlexibleStringList() = default;
  FlexibleStringList(std::vector<std::string> v) : items(std::move(v)) {}  // NOLINT
  bool operator==(const FlexibleStringList&) const = default;
};
void JsonEncode(json::Writer& w, const FlexibleStringList& v);
Status JsonDecode(json::Value& node, FlexibleStringList& v);
inline bool JsonIsEmpty(const FlexibleStringList& v) { return v.items.empty(); }

struct DocumentBrief {
  std::string documentType;
  std::string purpose;
  std::string audience;
  std::string desiredOutcome;
  std::string tone;
  std::string language;
  std::string locale;
  std::string density;
  int64_t pageTarget = 0;
  std::string citationStyle;
  std::string outputFormat;
  std::vector<std::string> mustInclude;
  std::vector<std::string> mustAvoid;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("documentType", s.documentType, json::kOmitEmpty);
    v("purpose", s.purpose, json::kOmitEmpty);
    v("audience", s.audience, json::kOmitEmpty);
    v("desiredOutcome", s.desiredOutcome, json::kOmitEmpty);
    v("tone", s.tone, json::kOmitEmpty);
    v("language", s.language, json::kOmitEmpty);
    v("locale", s.locale, json::kOmitEmpty);
    v("density", s.density, json::kOmitEmpty);
    v("pageTarget", s.pageTarget, json::kOmitEmpty);
    v("citationStyle", s.citationStyle, json::kOmitEmpty);
    v("outputFormat", s.outputFormat, json::kOmitEmpty);
    v("mustInclude", s.mustInclude, json::kOmitEmpty);
    v("mustAvoid", s.mustAvoid, json::kOmitEmpty);
  }
};

struct PlannedSection {
  std::string id;
  std::string role;
  std::string title;
  std::vector<std::string> blocks;
  std::string intent;
  std::string keyMessage;
  std::vector<std::string> sourceIds;
  // "prose", "callout", "key-stat", "pull-quote", "comparison", "process",
  // "table", "figure" or "references".
  std::string layoutRecipe;
  std::string density;
  bool startOnNewPage = false;
  bool keepHeadingWithNext = false;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("role", s.role);
    v("title", s.title, json::kOmitEmpty);
    v("blocks", s.blocks, json::kOmitEmpty);
    v("intent", s.intent, json::kOmitEmpty);
    v("keyMessage", s.keyMessage, json::kOmitEmpty);
    v("sourceIds", s.sourceIds, json::kOmitEmpty);
    v("layoutRecipe", s.layoutRecipe, json::kOmitEmpty);
    v("density", s.density, json::kOmitEmpty);
    v("startOnNewPage", s.startOnNewPage, json::kOmitEmpty);
    v("keepHeadingWithNext", s.keepHeadingWithNext, json::kOmitEmpty);
  }
};

// One component of a slide plan; componentId names a row of the
// slide-component table.
struct PlannedComponent {
  std::string componentId;
  std::map<std::string, json::Value> props;
  std::string slot;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("componentId", s.componentId);
    v("props", s.props, json::kOmitEmpty);
    v("slot", s.slot, json::kOmitEmpty);
  }
};

struct PlannedComposition {
  std::string candidateId;
  std::string archetype;
  std::string focalPoint;
  std::string balance;
  std::string rhythm;
  std::string mediaTreatment;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("candidateId", s.candidateId, json::kOmitEmpty);
    v("archetype", s.archetype, json::kOmitEmpty);
    v("focalPoint", s.focalPoint, json::kOmitEmpty);
    v("balance", s.balance, json::kOmitEmpty);
    v("rhythm", s.rhythm, json::kOmitEmpty);
    v("mediaTreatment", s.mediaTreatment, json::kOmitEmpty);
  }
};

struct PlannedTable {
  std::vector<std::vector<std::string>> rows;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("rows", s.rows, json::kEmptyArray);
  }
};

struct PlannedSlide {
  std::string id;
  std::string templateId;
  std::string title;
  std::string subtitle;
  FlexibleStringList bullets;
  std::string body;
  std::vector<PlannedComponent> components;
  std::string notes;  // speaker notes
  std::string transition;
  std::string eyebrow;
  std::optional<PlannedTable> table;
  std::optional<PlannedComposition> composition;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("templateId", s.templateId, json::kOmitEmpty);
    v("title", s.title, json::kOmitEmpty);
    v("subtitle", s.subtitle, json::kOmitEmpty);
    v("bullets", s.bullets, json::kOmitEmpty);
    v("body", s.body, json::kOmitEmpty);
    v("components", s.components, json::kOmitEmpty);
    v("notes", s.notes, json::kOmitEmpty);
    v("transition", s.transition, json::kOmitEmpty);
    v("eyebrow", s.eyebrow, json::kOmitEmpty);
    v("table", s.table, json::kOmitEmpty);
    v("composition", s.composition, json::kOmitEmpty);
  }
};

// An image to find and embed; the content marks its place with "[[image:id]]".
struct ImageIntent {
  std::string id;
  std::string query;
  std::string sourceUrl;
  std::string purpose;
  std::string alt;
  std::string caption;
  std::string placement;
  std::string aspectRatio;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("query", s.query, json::kOmitEmpty);
    v("sourceUrl", s.sourceUrl, json::kOmitEmpty);
    v("purpose", s.purpose, json::kOmitEmpty);
    v("alt", s.alt);
    v("caption", s.caption, json::kOmitEmpty);
    v("placement", s.placement, json::kOmitEmpty);
    v("aspectRatio", s.aspectRatio, json::kOmitEmpty);
  }
};

struct ResearchSource {
  std::string id;
  std::string title;
  std::string url;
  std::string author;
  std::string publisher;
  std::string publishedAt;
  std::string accessedAt;
  std::string doi;
  std::string edition;
  std::string pages;
  bool verified = false;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("title", s.title);
    v("url", s.url);
    v("author", s.author, json::kOmitEmpty);
    v("publisher", s.publisher, json::kOmitEmpty);
    v("publishedAt", s.publishedAt, json::kOmitEmpty);
    v("accessedAt", s.accessedAt, json::kOmitEmpty);
    v("doi", s.doi, json::kOmitEmpty);
    v("edition", s.edition, json::kOmitEmpty);
    v("pages", s.pages, json::kOmitEmpty);
    v("verified", s.verified, json::kOmitEmpty);
  }
};

struct EvidenceClaim {
  std::string id;
  std::string statement;
  std::vector<std::string> sourceIds;
  std::string sectionId;
  std::string confidence;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("statement", s.statement);
    v("sourceIds", s.sourceIds, json::kEmptyArray);
    v("sectionId", s.sectionId, json::kOmitEmpty);
    v("confidence", s.confidence, json::kOmitEmpty);
  }
};

// Schema version 1 is a slide plan, 2 a document plan.
struct DocumentPlan {
  FlexibleInt schemaVersion;
  std::string skillId;
  std::string themeId;
  std::optional<DocumentBrief> brief;
  std::vector<PlannedSection> sections;
  std::vector<ImageIntent> images;
  std::vector<ResearchSource> sources;
  std::vector<EvidenceClaim> claims;
  std::map<std::string, std::string> metadata;
  std::vector<PlannedSlide> slides;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("schemaVersion", s.schemaVersion);
    v("skillId", s.skillId);
    v("themeId", s.themeId, json::kOmitEmpty);
    v("brief", s.brief, json::kOmitEmpty);
    v("sections", s.sections, json::kOmitEmpty);
    v("images", s.images, json::kOmitEmpty);
    v("sources", s.sources, json::kOmitEmpty);
    v("claims", s.claims, json::kOmitEmpty);
    v("metadata", s.metadata, json::kOmitEmpty);
    v("slides", s.slides, json::kOmitEmpty);
  }
};

struct PreflightIssue {
  std::string code;      // lower case with underscores: "plan_compile_failed"
  std::string severity;  // "info", "warning" or "error"
  std::string message;   // Spanish, for the user
  std::string blockId;
  int64_t page = 0;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("code", s.code);
    v("severity", s.severity);
    v("message", s.message);
    v("blockId", s.blockId, json::kOmitEmpty);
    v("page", s.page, json::kOmitEmpty);
  }
};

struct PreflightReport {
  std::string status;  // "ready", "warning" or "error"
  int64_t estimatedPageCount = 0;
  std::vector<PreflightIssue> issues;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("status", s.status);
    v("estimatedPageCount", s.estimatedPageCount);
    v("issues", s.issues, json::kOmitEmpty);
  }
};

struct DocumentAction {
  DocumentMode mode;
  std::string content;  // HTML for documents, Markdown in note mode
  std::string skillId;
  std::optional<DocumentPlan> plan;
  std::optional<workdoc::NativeDocument> compiledDocument;  // set by the compilers only
  std::optional<PreflightReport> preflight;  // set by the compilers only
  std::string note;  // a short Spanish remark for the user

  // Checks mode, content and the plan's lists; the first failure is returned.
  Status Validate() const;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("mode", s.mode);
    v("content", s.content);
    v("skillId", s.skillId, json::kOmitEmpty);
    v("plan", s.plan, json::kOmitEmpty);
    v("compiledDocument", s.compiledDocument, json::kOmitEmpty);
    v("preflight", s.preflight, json::kOmitEmpty);
    v("note", s.note, json::kOmitEmpty);
  }
};

}  // namespace nuvra::ai::domain
