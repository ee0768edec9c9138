// The remote writer's request and answer as they travel between the
// application's account client and the cloud service (and its stand-in).
#pragma once

#include <string>
#include <vector>

#include "nuvra-shared/base/json.h"

namespace nuvra::cloudapi {

// The same record serves for the sources sent with a request and those returned in a result.
struct WriterSource {
  std::string id;
  std::string kind;
  std::string title;
  std::string url;
  std::string excerpt;

  // Hands each wire name with its member to the visitor. S is a template parameter, so one list
  // can take a const or a mutable record.
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("kind", s.kind);
    v("title", s.title);
    // Left out when empty; the other fields carry no such mark and are passed even when empty.
    v("url", s.url, json::kOmitEmpty);
    v("excerpt", s.excerpt);
  }
};

struct WriterDocument {
  std::string title;
  std::string kind;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("title", s.title);
    v("kind", s.kind);
  }
};

struct WriterSelection {
  std::string text;
  std::string fingerprint;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("text", s.text);
    v("fingerprint", s.fingerprint, json::kOmitEmpty);
  }
};

struct WriterNearby {
  std::string before;
  std::string after;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("before", s.before, json::kOmitEmpty);
    v("after", s.after, json::kOmitEmpty);
  }
};

struct WriterRequest {
  std::string requestId;
  std::string action;
  std::string instruction;
  WriterDocument document;
  WriterSelection selection;
  WriterNearby nearby;
  std::string knowledgeScope;
  std::vector<WriterSource> sources;
  std::string locale;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("requestId", s.requestId);
    v("action", s.action);
    v("instruction", s.instruction, json::kOmitEmpty);
    v("document", s.document);
    v("selection", s.selection);
    // The members of nearby drop out when empty, but nearby itself is not marked so.
    v("nearby", s.nearby);
    v("knowledgeScope", s.knowledgeScope, json::kOmitEmpty);
    // Without sources the request leaves the field out, unlike the result, which uses kEmptyArray.
    v("sources", s.sources, json::kOmitEmpty);
    v("locale", s.locale, json::kOmitEmpty);
  }
};

struct WriterResult {
  std::string content;
  std::string format;
  std::vector<WriterSource> sources;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("content", s.content);
    v("format", s.format);
    // An answer without sources still has the field, as an empty array, so a reader need not
    // handle its absence.
    v("sources", s.sources, json::kEmptyArray);
  }
};

struct WriterResponse {
  std::string requestId;
  WriterResult result;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    // The id stands beside the result, under the same wire name as in the request.
    v("requestId", s.requestId);
    v("result", s.result);
  }
};

}  // namespace nuvra::cloudapi
