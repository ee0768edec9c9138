// The remote writer of the stand-in service: the writer request becomes one
// chat completion on a configured OpenAI-compatible service. Without one the
// writer refuses with a clear message. Thread-safe.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cloud/accounts.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::cloud {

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

struct WriterRequest {
  struct Document {
    std::string title, kind;
    template <class S, class V>
    static void JsonFields(S& s, V& v) {
      v("title", s.title);
      v("kind", s.kind);
    }
  };
  struct Selection {
    std::string text, fingerprint;
    template <class S, class V>
    static void JsonFields(S& s, V& v) {
      v("text", s.text);
      v("fingerprint", s.fingerprint, json::kOmitEmpty);
    }
  };
  struct Nearby {
    std::string before, after;
    template <class S, class V>
    static void JsonFields(S& s, V& v) {
      v("before", s.before, json::kOmitEmpty);
      v("after", s.after, json::kOmitEmpty);
    }
  };
  std::string requestId;
  std::string action;
  std::string instruction;
  Document document;
  Selection selection;
  Nearby nearby;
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

struct WriterResponse {
  struct Result {
    std::string content;
    std::string format;
    std::vector<WriterSource> sources;
    template <class S, class V>
    static void JsonFields(S& s, V& v) {
      v("content", s.content);
      v("format", s.format);
      v("sources", s.sources, json::kEmptyArray);
    }
  };
  std::string requestId;
  Result result;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("requestId", s.requestId);
    v("result", s.result);
  }
};

struct WriterSettings {
  std::string baseURL;  // "https://host/v1"; https unless the host is loopback
  std::string apiKey;
  std::string model;
  std::chrono::seconds timeout{50};

  bool Configured() const { return !baseURL.empty() && !model.empty(); }
};

// The system and user messages for one writer request.
struct WriterPrompt {
  std::string system;
  std::string user;
};
WriterPrompt BuildWriterPrompt(const WriterRequest& request);

class Writer {
 public:
  explicit Writer(WriterSettings settings) : settings_(std::move(settings)) {}
  bool Configured() const { return settings_.Configured(); }
  Outcome<WriterResponse> Generate(const WriterRequest& request) const;

 private:
  WriterSettings settings_;
};

// Whether `url` may carry secrets: https, or http to a loopback host.
bool SecureOrLoopback(std::string_view url);

}  // namespace nuvra::cloud
