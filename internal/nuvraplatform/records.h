// Records of the Nuvra Cloud account and writer API as they travel on the
// wire and to the page. Times are RFC 3339 texts; the zero time means unset.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/cloudapi/writer.h"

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

using cloudapi::WriterDocument;
using cloudapi::WriterNearby;
using cloudapi::WriterRequest;
using cloudapi::WriterResponse;
using cloudapi::WriterResult;
using cloudapi::WriterSelection;
using cloudapi::WriterSource;

}  // namespace nuvra::nuvraplatform
