/*
 * Talks to the account service in JSON over HTTP and keeps the session in the keychain between
 * calls. Operations marshal a body, pass it through exchange and decode the answer; those that
 * need a session load it first and test it with Usable. A lapsed or refused access token leads to
 * refresh, which lets one caller per token run sendRefresh and hands its result to the others.
 * Sync and refresh reload the keychain before they write, because the session may have changed
 * during the request. Failed answers travel as tagged errors, from which AsAPIError recovers the
 * status that tells a 401 from a network failure.
 */
#include "internal/nuvraplatform/client.h"

#include <unistd.h>

#include <condition_variable>
#include <thread>

#include "internal/platform/config/env.h"
#include "nuvra-shared/base/text.h"

#ifndef NUVRA_PLATFORM_DEFAULT_API_URL
#define NUVRA_PLATFORM_DEFAULT_API_URL "http://127.0.0.1:48740"
#endif

namespace nuvra::nuvraplatform {
namespace {

namespace keychain = platform::keychain;

// Must stay free of spaces: AsAPIError splits the tag at spaces and takes the first part to be
// this whole prefix.
constexpr std::string_view kAPIErrorTag = "nuvraplatform.api";
// 4 << 20 is 4,194,304 bytes, the limit that exchange hands to ReadAtMost for success and error
// bodies alike.
constexpr size_t kMaxAnswer = 4 << 20;

#if defined(__x86_64__)
constexpr std::string_view kArch = "amd64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "arm64";
#else
constexpr std::string_view kArch = "unknown";
#endif

// Paths are appended with their own leading slash, so a base ending in "/" would give "//v1/...".
// A value made only of blanks and slashes comes out empty, which BaseURLFromEnvironment takes as
// unset.
std::string TrimBase(std::string_view url) {
  std::string out(text::TrimSpace(url));
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

bool LoopbackHost(std::string_view host) {
  std::string h = text::ToLower(host);
  if (h == "localhost" || h == "::1") return true;
  if (!h.starts_with("127.")) return false;
  return h.find_first_not_of("0123456789.") == std::string::npos;
}

// The service's address carries passwords and tokens: https, or loopback.
std::optional<Error> CheckBase(const std::string& url) {
  std::string_view rest;
  if (url.starts_with("https://")) return std::nullopt;
  if (!url.starts_with("http://"))
    return ErrorForUser("la dirección de Nuvra Cloud no es válida: {}", text::Quote(url));
  rest = std::string_view(url).substr(7);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority;
  // Text before "@" is user information and not the host, so such an authority gets an empty host
  // and is refused. A bracketed IPv6 host is cut between its brackets: in "[::1]:8080" the "]" is
  // at index 4, so substr(1, 3) gives "::1". Other hosts end at the port's colon.
  if (authority.find('@') != std::string_view::npos) host = {};
  else if (authority.starts_with("[")) host = authority.substr(1, authority.find(']') - 1);
  else host = authority.substr(0, authority.find(':'));
  if (LoopbackHost(host)) return std::nullopt;
  return ErrorForUser("la dirección de Nuvra Cloud debe usar https: {}", text::Quote(url));
}

// Tells a signed-in session from the empty one loadSession returns when nothing is stored. The
// access token is not required, because a refresh token is enough to obtain a new one.
bool Usable(const Client::storedSession& s) {
  return !text::IsBlank(s.refreshToken) && !text::IsBlank(s.user.id);
}

// Shape of a refusal, {"error": {"code": ..., "message": ...}}. The strings start out empty, so
// exchange can still build an APIError when the body could not be read.
struct ErrorBody {
  struct Inner {
    std::string code, message;
    template <class S, class V>
    static void JsonFields(S& s, V& v) {
      v("code", s.code);
      v("message", s.message);
    }
  };
  Inner error;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("error", s.error);
  }
};

template <class T>
Result<T> DecodeAnswer(std::string_view body) {
  auto v = json::Unmarshal<T>(body);
  if (!v) return Fail(Error::Wrap("leer respuesta de Nuvra Cloud", v.error()));
  return v;
}

// Decides whether a failure justifies a refresh or a sign-out. Transport and keychain errors carry
// no API tag, so they give false and the stored session is kept.
bool IsUnauthorized(const Error& e) {
  auto api = AsAPIError(e);
  return api && api->statusCode == 401;
}

struct SessionAnswer {
  Client::storedSession session;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("session", s.session);
  }
};

struct RegisterAnswer {
  Registration registration;
  std::string message;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("registration", s.registration);
    v("message", s.message);
  }
};

struct ProfileAnswer {
  User user;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("user", s.user);
  }
};

struct MessageAnswer {
  std::string message;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("message", s.message);
  }
};

Error NotSignedIn() { return Error("inicia sesión en Nuvra Cloud para usar Writer", ErrorCode::kUserMessage); }

}  // namespace

// Revocations still running, so tests and shutdown can wait for them.
struct Client::Background {
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu. Logout raises it before its thread starts, and the thread lowers it as its last
  // step.
  int running = 0;
};

std::string APIError::Text() const {
  if (!text::IsBlank(message)) return message;
  return fmt::format("Nuvra Cloud respondió con estado {}", statusCode);
}

Error APIError::ToError() const {
  // The tag carries the status and code so AsAPIError can rebuild the record.
  // The service words its refusals for the user.
  return Error(Text(), ErrorCode::kUserMessage, fmt::format("{} {} {}", kAPIErrorTag, statusCode, code));
}

std::optional<APIError> AsAPIError(const Error& err) {
  // Walks the causes because callers may have wrapped the error; the outermost one with a
  // well-formed API tag wins.
  for (const Error* e = &err; e; e = e->Cause()) {
    std::string_view tag = e->Tag();
    if (!tag.starts_with(kAPIErrorTag)) continue;
    auto parts = text::Split(tag, " ");
    if (parts.size() < 3) continue;
    APIError out;
    out.statusCode = std::atoi(std::string(parts[1]).c_str());
    // The code is cut by offset and not taken from parts[2], so a code containing spaces stays
    // whole. In "nuvraplatform.api 401 denied" the offset is 17 + 3 + 2 = 22, where "denied"
    // begins.
    out.code = std::string(tag.substr(parts[0].size() + parts[1].size() + 2));
    // This is the text ToError produced, so for an answer without a message it holds the fallback
    // sentence and not an empty string.
    out.message = e->Message();
    return out;
  }
  return std::nullopt;
}

std::string_view DefaultBaseURL() { return NUVRA_PLATFORM_DEFAULT_API_URL; }

std::string BaseURLFromEnvironment() {
  std::string v = TrimBase(platform::config::Env("NUVRA_PLATFORM_API_URL"));
  return v.empty() ? TrimBase(DefaultBaseURL()) : v;
}

std::string AppVersion() { return platform::config::Env("NUVRA_APP_VERSION", "development"); }

std::string DeviceName() {
  // The buffer is zeroed and its last byte is kept out of the call, because gethostname need not
  // terminate a name it had to truncate.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && !text::IsBlank(host)) return std::string(text::TrimSpace(host));
  return "Nuvra en linux";
}

std::string UserAgent(std::string_view version) { return fmt::format("Nuvra/{} (linux; {})", version, kArch); }

Client::Client(std::string baseURL, std::shared_ptr<keychain::Keychain> keychain, ClientOptions options)
    : baseURL_(TrimBase(baseURL)),
      keychain_(std::move(keychain)),
      options_(std::move(options)),
      background_(std::make_shared<Background>()) {
  // A refused address does not stop construction. The error is kept and exchange returns it before
  // anything is sent, while operations that only touch the keychain go on working.
  configError_ = CheckBase(baseURL_);
  if (text::IsBlank(options_.deviceName)) options_.deviceName = "Nuvra en linux";
  // Two HTTP clients are built because the timeout belongs to the client: by default 15 seconds
  // for account calls and 55 for the writer.
  http::ClientOptions h;
  h.timeout = options_.timeout;
  http_ = std::make_shared<http::Client>(h);
  h.timeout = options_.writerTimeout;
  writerHttp_ = std::make_shared<http::Client>(h);
}

// Does not wait for revocations still running; their threads share ownership of Background and of
// the HTTP client.
Client::~Client() = default;

void Client::WaitForBackgroundTasks() {
  std::unique_lock lock(background_->mu);
  // Sets no time limit of its own. What bounds the wait is the logoutLimit context each revocation
  // runs under.
  background_->cv.wait(lock, [&] { return background_->running == 0; });
}

Result<std::string> Client::exchange(const Context& ctx, const http::Client& client, std::string_view method,
                                     std::string_view path, std::string_view token, const std::string* body) const {
  if (configError_) return Fail(Error::Wrap("conectar con Nuvra Cloud", *configError_));
  http::Request req;
  req.method = std::string(method);
  req.url = baseURL_ + std::string(path);
  req.headers = {{"Accept", "application/json"}, {"User-Agent", UserAgent(options_.appVersion)}};
  // A null body means a request without content, as in the GET of the profile; an empty token
  // likewise leaves out the Authorization header.
  if (body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = *body;
  }
  if (!token.empty()) req.headers.emplace_back("Authorization", fmt::format("Bearer {}", token));
  auto res = client.Do(ctx, std::move(req));
  if (!res) return Fail(Error::Wrap("conectar con Nuvra Cloud", res.error()));
  auto text = http::ReadAtMost((*res)->Body(), kMaxAnswer);
  int status = (*res)->statusCode;
  if (status >= 200 && status <= 299) {
    // A read error matters only for a 2xx answer, whose body the caller needs. For other statuses
    // the status alone is enough to report.
    if (!text) return Fail(Error::Wrap("leer respuesta de Nuvra Cloud", text.error()));
    return std::move(*text);
  }
  ErrorBody eb;
  // The decoding result is ignored on purpose: a 502 with an HTML page still becomes an APIError
  // with status 502, and Text supplies a sentence when the message is blank.
  if (text) (void)json::UnmarshalInto(*text, eb);
  return Fail(APIError{status, eb.error.code, eb.error.message}.ToError());
}

// ---------------------------------------------------------------------------
// Keychain

Status Client::storeSession(const storedSession& s) {
  auto text = json::Marshal(s);
  if (!text) return Fail(text.error());
  // The new item is written before the legacy one is deleted, so a failed write leaves the old
  // entry in place. The deletion's own result is ignored, as the session is already stored by
  // then.
  NUVRA_CHECK(keychain_->Set(kKeychainService, kSessionItem, *text));
  (void)keychain_->Delete(kKeychainService, kLegacyTokenItem);
  return Ok();
}

// Returns an error only when the keychain itself fails. A missing item and an item whose JSON does
// not decode both give an empty session, so callers must test Usable before they rely on it.
Result<Client::storedSession> Client::loadSession() {
  auto text = keychain_->Get(kKeychainService, kSessionItem);
  if (!text) {
    if (text.error().Is(keychain::kNotFoundTag)) {
      (void)keychain_->Delete(kKeychainService, kLegacyTokenItem);
      return storedSession{};
    }
    return Fail(text.error());
  }
  auto s = json::Unmarshal<storedSession>(*text);
  if (!s) {
    (void)deleteStoredSession();
    return storedSession{};
  }
  return std::move(*s);
}

Status Client::deleteStoredSession() {
  // Both items are tried even if the first deletion fails, and the first real error is reported.
  // An item that was not there counts as deleted, which makes repeated calls succeed.
  std::optional<Error> first;
  for (std::string_view item : {kSessionItem, kLegacyTokenItem}) {
    auto st = keychain_->Delete(kKeychainService, item);
    if (!st && !st.error().Is(keychain::kNotFoundTag) && !first) first = st.error();
  }
  if (first) return Fail(*first);
  return Ok();
}

// The boundary that keeps tokens inside the client: only expiries, user and device name are
// copied. An empty stored session becomes an empty Session, which callers read as signed out.
Session Client::publicSession(const storedSession& s) const {
  return Session{s.accessExpiresAt, s.refreshExpiresAt, s.user, options_.deviceName};
}

// ---------------------------------------------------------------------------
// Operations

Result<Registration> Client::Register(const Context& ctx, std::string_view email, std::string_view password,
                                      std::string_view displayName) {
  // Email and display name are trimmed, but the password is sent exactly as typed, since blanks
  // may be part of it. Login does the same.
  NUVRA_TRY(std::string text, json::Marshal(cloudapi::RegisterBody{
                                   .clientType = "desktop",
                                   .email = std::string(text::TrimSpace(email)),
                                   .password = std::string(password),
                                   .displayName = std::string(text::TrimSpace(displayName)),
                                   .deviceName = options_.deviceName}));
  NUVRA_TRY(std::string answer, exchange(ctx, *http_, "POST", "/v1/auth/register", "", &text));
  NUVRA_TRY(RegisterAnswer a, DecodeAnswer<RegisterAnswer>(answer));
  // The service puts the message beside the registration object, so it is copied in to reach the
  // caller with the result.
  a.registration.message = a.message;
  if (text::IsBlank(a.registration.email) || !a.registration.verificationRequired)
    return Fail(Error("Nuvra Cloud no devolvió una confirmación de registro válida", ErrorCode::kUserMessage));
  return a.registration;
}

Result<Session> Client::Login(const Context& ctx, std::string_view email, std::string_view password) {
  NUVRA_TRY(std::string text, json::Marshal(cloudapi::LoginBody{.clientType = "desktop",
                                                                 .email = std::string(text::TrimSpace(email)),
                                                                 .password = std::string(password),
                                                                 .deviceName = options_.deviceName}));
  NUVRA_TRY(std::string answer, exchange(ctx, *http_, "POST", "/v1/auth/login", "", &text));
  NUVRA_TRY(SessionAnswer a, DecodeAnswer<SessionAnswer>(answer));
  // Checked before storing, so an incomplete answer cannot replace a session already in the
  // keychain.
  if (text::IsBlank(a.session.accessToken) || text::IsBlank(a.session.refreshToken))
    return Fail(Error("Nuvra Cloud no devolvió una sesión válida", ErrorCode::kUserMessage));
  if (auto st = storeSession(a.session); !st) return Fail(Error::Wrap("guardar sesión en el llavero", st.error()));
  return publicSession(a.session);
}

Result<Session> Client::GetSession(const Context&) {
  auto s = loadSession();
  if (!s) return Fail(Error::Wrap("leer sesión del llavero", s.error()));
  if (!Usable(*s)) return Session{};
  // Only the refresh expiry counts here. A session whose access token has lapsed is still signed
  // in, because the next request can renew it. A zero expiry is treated as expired.
  if (!s->refreshExpiresAt.IsZero() && !s->refreshExpiresAt.Before(options_.clock->Now())) return publicSession(*s);
  (void)deleteStoredSession();
  return Session{};
}

Result<Session> Client::SyncSession(const Context& ctx) {
  auto s = loadSession();
  if (!s) return Fail(Error::Wrap("leer sesión del llavero", s.error()));
  if (!Usable(*s)) return Session{};
  TimePoint now = options_.clock->Now();
  if (s->refreshExpiresAt.Before(now)) {
    (void)deleteStoredSession();
    return Session{};
  }
  // A token already known to have lapsed is renewed without spending a request on a certain
  // refusal.
  if (text::IsBlank(s->accessToken) || s->accessExpiresAt.Before(now)) return refresh(ctx, s->refreshToken);

  auto answer = exchange(ctx, *http_, "GET", "/v1/me", s->accessToken, nullptr);
  if (!answer) {
    if (IsUnauthorized(answer.error())) return refresh(ctx, s->refreshToken);
    return Fail(answer.error());
  }
  NUVRA_TRY(ProfileAnswer a, DecodeAnswer<ProfileAnswer>(*answer));
  auto again = loadSession();
  if (!again) return Fail(Error::Wrap("comprobar sesión sincronizada", again.error()));
  // Another call may have refreshed, signed in or signed out during the request. Writing s back
  // would then restore old tokens, so the keychain's current content is returned; after a logout
  // that is an empty session.
  if (again->accessToken != s->accessToken) return publicSession(*again);
  if (a.user == s->user) return publicSession(*s);
  // Only the profile changes; the tokens stay as loaded. A failed write is ignored because the
  // next sync finds the difference again.
  s->user = a.user;
  (void)storeSession(*s);
  return publicSession(*s);
}

// Callers holding the same refresh token share one request. The first registers a future under
// refreshMu_ and becomes the leader; those arriving meanwhile wait on that future.
Result<Session> Client::refresh(const Context& ctx, const std::string& refreshToken) {
  std::promise<Result<Session>> promise;
  std::shared_future<Result<Session>> shared;
  bool leader = false;
  {
    std::lock_guard lock(refreshMu_);
    auto it = refreshes_.find(refreshToken);
    if (it != refreshes_.end()) {
      shared = it->second;
    } else {
      // A refresh of this token that already ended stored a newer pair:
      // sending the used token again would make the service end the session.
      if (auto stored = loadSession(); stored && Usable(*stored) && stored->refreshToken != refreshToken)
        return publicSession(*stored);
      shared = promise.get_future().share();
      refreshes_.emplace(refreshToken, shared);
      leader = true;
    }
  }
  if (!leader) return shared.get();
  // Runs without refreshMu_, so a slow request does not block refreshes of other tokens.
  Result<Session> out = sendRefresh(ctx, refreshToken);
  promise.set_value(out);
  std::lock_guard lock(refreshMu_);
  // Erased only after sendRefresh has stored the new pair. A late caller therefore finds either
  // the future or the newer token in the keychain; erasing earlier would open a gap in which the
  // used token is sent again.
  refreshes_.erase(refreshToken);
  return out;
}

Result<Session> Client::sendRefresh(const Context& ctx, const std::string& refreshToken) {
  NUVRA_TRY(std::string text, json::Marshal(cloudapi::RefreshBody{
                                   .clientType = "desktop", .refreshToken = refreshToken, .deviceName = options_.deviceName}));
  auto answer = exchange(ctx, *http_, "POST", "/v1/auth/refresh", "", &text);
  if (!answer) {
    // A 401 means the refresh token itself was refused, so the user is signed out and gets an
    // empty Session, not an error. Other failures leave the keychain untouched, so a later attempt
    // can succeed.
    if (IsUnauthorized(answer.error())) {
      (void)deleteStoredSession();
      return Session{};
    }
    return Fail(answer.error());
  }
  NUVRA_TRY(SessionAnswer a, DecodeAnswer<SessionAnswer>(*answer));
  if (text::IsBlank(a.session.accessToken) || text::IsBlank(a.session.refreshToken))
    return Fail(Error("Nuvra Cloud no pudo renovar la sesión", ErrorCode::kUserMessage));
  auto stored = loadSession();
  if (!stored) return Fail(Error::Wrap("comprobar renovación de sesión", stored.error()));
  // If the user logged out or signed in anew meanwhile, the renewed pair is dropped and the
  // keychain's state wins. Storing it would undo the logout.
  if (stored->refreshToken != refreshToken) return publicSession(*stored);
  if (auto st = storeSession(a.session); !st)
    return Fail(Error::Wrap("guardar sesión renovada en el llavero", st.error()));
  return publicSession(a.session);
}

// Sends at most twice: once with the current access token and, only after a 401, once more with a
// renewed one. A second 401 goes back to the caller, so there is no loop.
Result<std::string> Client::authenticatedRequest(const Context& ctx, std::string_view path, const std::string& body) {
  auto s = loadSession();
  if (!s) return Fail(Error::Wrap("leer sesión de Nuvra Cloud del llavero", s.error()));
  if (!Usable(*s)) return Fail(NotSignedIn());
  TimePoint now = options_.clock->Now();
  if (text::IsBlank(s->accessToken) || s->accessExpiresAt.Before(now)) {
    NUVRA_CHECK(refresh(ctx, s->refreshToken));
    // refresh returns a Session without tokens, so the new access token has to be read back from
    // the keychain.
    s = loadSession();
    if (!s) return Fail(Error::Wrap("leer sesión renovada", s.error()));
    // A refused refresh signed the user out.
    if (!Usable(*s)) return Fail(NotSignedIn());
  }
  auto answer = exchange(ctx, *writerHttp_, "POST", path, s->accessToken, &body);
  if (answer || !IsUnauthorized(answer.error())) return answer;
  // s may already be the pair renewed above, so this uses the latest refresh token and not the one
  // first loaded.
  NUVRA_CHECK(refresh(ctx, s->refreshToken));
  s = loadSession();
  if (!s) return Fail(Error::Wrap("leer sesión renovada", s.error()));
  if (!Usable(*s)) return Fail(NotSignedIn());
  return exchange(ctx, *writerHttp_, "POST", path, s->accessToken, &body);
}

Result<WriterResponse> Client::GenerateWriter(const Context& ctx, const WriterRequest& request) {
  NUVRA_TRY(std::string body, json::Marshal(request));
  NUVRA_TRY(std::string answer, authenticatedRequest(ctx, "/v1/writer/generate", body));
  NUVRA_TRY(WriterResponse r, DecodeAnswer<WriterResponse>(answer));
  if (text::IsBlank(r.requestId) || text::IsBlank(r.result.content))
    return Fail(Error("Nuvra Cloud no devolvió contenido de Writer", ErrorCode::kUserMessage));
  return r;
}

Result<std::string> Client::requestAccountEmail(const Context& ctx, std::string_view path, std::string_view email) {
  NUVRA_TRY(std::string body, json::Marshal(cloudapi::EmailBody{std::string(text::TrimSpace(email))}));
  NUVRA_TRY(std::string answer, exchange(ctx, *http_, "POST", path, "", &body));
  NUVRA_TRY(MessageAnswer a, DecodeAnswer<MessageAnswer>(answer));
  return a.message;
}

Result<std::string> Client::RequestEmailVerification(const Context& ctx, std::string_view email) {
  return requestAccountEmail(ctx, "/v1/auth/email-verification/request", email);
}

Result<std::string> Client::RequestPasswordReset(const Context& ctx, std::string_view email) {
  return requestAccountEmail(ctx, "/v1/auth/password-reset/request", email);
}

Status Client::Logout(const Context&) {
  // Loaded before the deletion, because the access token is needed to tell the service. The
  // deletion is attempted even when loading failed.
  auto loaded = loadSession();
  auto deleted = deleteStoredSession();
  if (loaded && !text::IsBlank(loaded->accessToken) && !configError_) {
    std::string token = loaded->accessToken;
    auto background = background_;
    {
      // Counted before the thread exists; otherwise a WaitForBackgroundTasks right after Logout
      // could see zero and return too early.
      std::lock_guard lock(background->mu);
      ++background->running;
    }
    // The thread holds its own copies: the client may be gone when it ends.
    std::thread([background, http = http_, url = baseURL_ + "/v1/auth/logout",
                 agent = UserAgent(options_.appVersion), limit = options_.logoutLimit, token] {
      {
        // Uses a fresh context, not the caller's, so that cancelling the caller's does not stop
        // the revocation. Its outcome is ignored: the local sign-out has already been decided.
        auto [ctx, cancel] = WithTimeout(Context::Background(), limit);
        http::Request req;
        req.method = "POST";
        req.url = url;
        req.headers = {{"Accept", "application/json"}, {"User-Agent", agent}, {"Authorization", "Bearer " + token}};
        (void)http->Do(ctx, std::move(req));
        cancel();
      }
      std::lock_guard lock(background->mu);
      --background->running;
      background->cv.notify_all();
    }).detach();
  }
  if (!loaded) return Fail(loaded.error());
  return deleted;
}

std::unique_ptr<Client> NewClient(std::shared_ptr<platform::keychain::Keychain> keychain) {
  return std::make_unique<Client>(BaseURLFromEnvironment(), std::move(keychain));
}

}  // namespace nuvra::nuvraplatform
