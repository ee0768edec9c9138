// Client of Nuvra Cloud for the user's account: registration, login, the
// session kept in the system keychain with its refresh, the profile, logout,
// the verification and password-reset mails, and the remote writer. Tokens
// stay between the keychain and the service; callers only see `Session`.
// Safe for concurrent calls: refreshes of one token are single-flight, since
// the service rotates refresh tokens and refuses a used one.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/nuvraplatform/records.h"
#include "internal/platform/http/client.h"
#include "internal/platform/keychain/keychain.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/context.h"

namespace nuvra::nuvraplatform {

namespace http = platform::http;

inline constexpr std::string_view kKeychainService = "com.brivenco.nuvra.platform";
inline constexpr std::string_view kSessionItem = "cloud-session-v2";
inline constexpr std::string_view kLegacyTokenItem = "access-token";

// A non-2xx answer of the service.
struct APIError {
  int statusCode = 0;
  std::string code;
  std::string message;

  // The message when not blank, else "Nuvra Cloud respondió con estado %d".
  std::string Text() const;
  Error ToError() const;
};
// The APIError in the error's chain, if any.
std::optional<APIError> AsAPIError(const Error& err);

// NUVRA_PLATFORM_API_URL trimmed without trailing slashes, else the default
// (the build setting NUVRA_PLATFORM_DEFAULT_API_URL).
std::string BaseURLFromEnvironment();
std::string_view DefaultBaseURL();
// NUVRA_APP_VERSION trimmed, else "development".
std::string AppVersion();
// The host name, else "Nuvra en linux".
std::string DeviceName();
// "Nuvra/<version> (linux; amd64)".
std::string UserAgent(std::string_view version);

struct ClientOptions {
  std::chrono::milliseconds timeout{15000};
  std::chrono::milliseconds writerTimeout{55000};
  std::chrono::milliseconds logoutLimit{5000};
  const Clock* clock = &SystemClock();
  std::string deviceName = DeviceName();
  std::string appVersion = AppVersion();
};

class Client {
 public:
  Client(std::string baseURL, std::shared_ptr<platform::keychain::Keychain> keychain, ClientOptions options = {});
  ~Client();

  Result<Registration> Register(const Context& ctx, std::string_view email, std::string_view password,
                                std::string_view displayName);
  Result<Session> Login(const Context& ctx, std::string_view email, std::string_view password);
  // The stored session, without the network.
  Result<Session> GetSession(const Context& ctx);
  // The session checked against the service.
  Result<Session> SyncSession(const Context& ctx);
  Result<WriterResponse> GenerateWriter(const Context& ctx, const WriterRequest& request);
  Result<std::string> RequestEmailVerification(const Context& ctx, std::string_view email);
  Result<std::string> RequestPasswordReset(const Context& ctx, std::string_view email);
  // Signs out at once; the service is told in the background.
  Status Logout(const Context& ctx);

  const std::string& BaseURL() const { return baseURL_; }
  // Waits until background revocations have ended (tests, shutdown).
  void WaitForBackgroundTasks();

  // The keychain item's JSON.
  using storedSession = cloudapi::IssuedSession;

 private:
  struct Background;

  Status storeSession(const storedSession& s);
  Result<storedSession> loadSession();
  Status deleteStoredSession();
  Session publicSession(const storedSession& s) const;
  Result<Session> refresh(const Context& ctx, const std::string& refreshToken);
  Result<Session> sendRefresh(const Context& ctx, const std::string& refreshToken);
  Result<std::string> authenticatedRequest(const Context& ctx, std::string_view path, const std::string& body);
  Result<std::string> requestAccountEmail(const Context& ctx, std::string_view path, std::string_view email);
  // One exchange: the 2xx body, or the error forms of the service.
  Result<std::string> exchange(const Context& ctx, const http::Client& http, std::string_view method,
                               std::string_view path, std::string_view token, const std::string* body) const;

  std::string baseURL_;
  std::optional<Error> configError_;  // a base address that may not carry secrets
  std::shared_ptr<platform::keychain::Keychain> keychain_;
  ClientOptions options_;
  std::shared_ptr<http::Client> http_;
  std::shared_ptr<http::Client> writerHttp_;
  std::shared_ptr<Background> background_;
  std::mutex refreshMu_;
  std::map<std::string, std::shared_future<Result<Session>>> refreshes_;
};

// The client for NUVRA_PLATFORM_API_URL with the given keychain.
std::unique_ptr<Client> NewClient(std::shared_ptr<platform::keychain::Keychain> keychain);

}  // namespace nuvra::nuvraplatform
