// Records of the Nuvra Cloud account and writer API as they travel on the
// wire and to the page. Times are RFC 3339 texts; the zero time means unset.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::nuvraplatform {

// A point in time that may be unset ("0001-01-01T00:00:00Z" on the wire).
struct Time {
  std::optional<TimePoint> value;

  bool IsZero() const { return !value.has_value(); }
  bool Before(TimePoint t) const { return !value || *value < t; }
  bool operator==(const Time&) const = default;
};
void JsonEncode(json::Writer& w, const Time& t);
Status JsonDecode(json::Value& v, Time& t);

struct User {
  std::string id;
  std::string email;
  std::string displayName;
  std::string role;
  std::string status;
  bool emailVerified = false;
  Time createdAt;

  bool operator==(const User&) const = default;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("email", s.email);
    v("displayName", s.displayName);
    v("role", s.role);
    v("status", s.status);
    v("emailVerified", s.emailVerified);
    v("createdAt", s.createdAt);
  }
};

// What the page receives: never a token. Signed out when user.id is empty.
struct Session {
  Time accessExpiresAt;
  Time refreshExpiresAt;
  User user;
  std::string deviceName;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("accessExpiresAt", s.accessExpiresAt);
    v("refreshExpiresAt", s.refreshExpiresAt);
    v("user", s.user);
    v("deviceName", s.deviceName);
  }
};

struct Registration {
  std::string email;
  bool verificationRequired = false;
  std::string message;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("email", s.email);
    v("verificationRequired", s.verificationRequired);
    v("message", s.message);
  }
};

struct WriterSource {
  std::string id;
  std::string kind;
  std::string title;
  std::string url;
  std::string excerpt;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("id", s.id);
    v("kind", s.kind);
    v("title", s.title);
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
    v("nearby", s.nearby);
    v("knowledgeScope", s.knowledgeScope, json::kOmitEmpty);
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
    v("sources", s.sources);
  }
};

struct WriterResponse {
  std::string requestId;
  WriterResult result;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("requestId", s.requestId);
    v("result", s.result);
  }
};

}  // namespace nuvra::nuvraplatform
