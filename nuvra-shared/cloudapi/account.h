// The account API's records as they travel between the application's
// account client and the cloud service (and its stand-in): users, issued
// sessions, registrations and the request bodies. Times are RFC 3339 texts;
// the zero time means unset.
#pragma once

#include <optional>
#include <string>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/json.h"

namespace nuvra::cloudapi {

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

// A session as the service issues it: the tokens and when each runs out.
struct IssuedSession {
  std::string accessToken;
  std::string refreshToken;
  Time accessExpiresAt;
  Time refreshExpiresAt;
  User user;

  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("accessToken", s.accessToken);
    v("refreshToken", s.refreshToken);
    v("accessExpiresAt", s.accessExpiresAt);
    v("refreshExpiresAt", s.refreshExpiresAt);
    v("user", s.user);
  }
};

// The service always says whether a confirmation mail went out; an answer
// without the field reads as false, which the client refuses as incomplete.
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

// ---- request bodies ---------------------------------------------------------

struct RegisterBody {
  std::string clientType, email, password, displayName, deviceName;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("clientType", s.clientType);
    v("email", s.email);
    v("password", s.password);
    v("displayName", s.displayName);
    v("deviceName", s.deviceName);
  }
};

struct LoginBody {
  std::string clientType, email, password, deviceName;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("clientType", s.clientType);
    v("email", s.email);
    v("password", s.password);
    v("deviceName", s.deviceName);
  }
};

struct RefreshBody {
  std::string clientType, refreshToken, deviceName;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("clientType", s.clientType);
    v("refreshToken", s.refreshToken);
    v("deviceName", s.deviceName);
  }
};

// The address of a confirmation or password-reset mail.
struct EmailBody {
  std::string email;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("email", s.email);
  }
};

}  // namespace nuvra::cloudapi
