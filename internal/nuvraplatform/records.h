// Records of the Nuvra Cloud account and writer API as the client and the
// page use them; the wire records themselves are in nuvra-shared/cloudapi.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/cloudapi/account.h"
#include "nuvra-shared/cloudapi/writer.h"

namespace nuvra::nuvraplatform {

using cloudapi::Time;
using cloudapi::User;
using cloudapi::Registration;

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

using cloudapi::WriterDocument;
using cloudapi::WriterNearby;
using cloudapi::WriterRequest;
using cloudapi::WriterResponse;
using cloudapi::WriterResult;
using cloudapi::WriterSelection;
using cloudapi::WriterSource;

}  // namespace nuvra::nuvraplatform
