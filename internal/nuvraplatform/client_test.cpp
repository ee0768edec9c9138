// The client against a scripted loopback service: the error forms, the
// session rules and the refresh and retry paths.
#include "internal/nuvraplatform/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "internal/testing/loopback_server.h"

namespace nuvra::nuvraplatform {
namespace {

using namespace std::chrono_literals;
using platform::keychain::MemoryKeychain;

// The clock is fixed at this instant, so token lifetimes are written as offsets from it: kNow - 1s
// has expired and kNow + 10min is still good.
const TimePoint kNow = TimePoint(std::chrono::seconds(1'900'000'000));

// Builds the keychain item by marshalling the client's own storedSession, so seeded items follow
// the client's field names and time format without repeating them here.
std::string StoredJson(std::string access, TimePoint accessEnd, std::string refresh, TimePoint refreshEnd,
                       std::string userId = "usr_1", std::string name = "Ana") {
  Client::storedSession s;
  s.accessToken = std::move(access);
  s.refreshToken = std::move(refresh);
  s.accessExpiresAt.value = accessEnd;
  s.refreshExpiresAt.value = refreshEnd;
  s.user.id = std::move(userId);
  s.user.email = "ana@example.com";
  s.user.displayName = std::move(name);
  return *json::Marshal(s);
}

// Wraps the stored form in a "session" object, since the service's session answer is read with the
// same fields. In the format string the doubled braces print as single ones and the inner pair
// takes the JSON, giving {"session":{...}}.
std::string SessionAnswer(std::string access, std::string refresh, std::string name = "Ana") {
  return fmt::format(R"({{"session":{}}})", StoredJson(access, kNow + 15min, refresh, kNow + 24h * 30, "usr_1", name));
}

class PlatformClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keychain_ = std::make_shared<MemoryKeychain>();
    clock_.Set(kNow);
  }
  // Tests register their routes before calling this, so the server's handler table does not change
  // while it is serving. The client is built last because it needs the server's address.
  void Start() {
    server_.Start();
    ClientOptions o;
    // The client keeps a pointer to the fixture's clock. clock_ is declared before client_, so it
    // is destroyed after it.
    o.clock = &clock_;
    o.deviceName = "equipo-prueba";
    o.appVersion = "development";
    o.logoutLimit = 10s;  // the revocation must arrive even on a loaded machine
    client_ = std::make_unique<Client>(server_.Url("/"), keychain_, o);
  }
  void Seed(const std::string& json) {
    ASSERT_TRUE(keychain_->Set(kKeychainService, kSessionItem, json));
  }
  // Reads the item back as the client left it, with nullopt when there is none. The parse result
  // is dereferenced unchecked, so a test with a broken item asks the keychain directly instead.
  std::optional<Client::storedSession> Stored() {
    auto t = keychain_->Get(kKeychainService, kSessionItem);
    if (!t) return std::nullopt;
    return *json::Unmarshal<Client::storedSession>(*t);
  }
  // Scripts one fixed answer for a path and records what arrived there. A method other than "GET"
  // is registered as POST. Records are keyed by path alone and keep only the latest headers and
  // body.
  void Answer(const std::string& method, const std::string& path, int status, std::string body) {
    // Status, body and path are captured by copy because the handler runs long after Answer has
    // returned.
    auto h = [status, body, this, path](const httplib::Request& req, httplib::Response& res) {
      ++calls_[path];
      lastHeaders_[path] = req.headers;
      lastBodies_[path] = req.body;
      res.status = status;
      res.set_content(body, "application/json");
    };
    if (method == "GET") server_.server().Get(path, h);
    else server_.server().Post(path, h);
  }

  testing::LoopbackServer server_;
  std::shared_ptr<MemoryKeychain> keychain_;
  FakeClock clock_;
  std::unique_ptr<Client> client_;
  // Handlers count on the server's threads while the test reads from its own, hence the atomic.
  // Indexing a path that was never called gives zero.
  std::map<std::string, std::atomic<int>> calls_;
  std::map<std::string, httplib::Headers> lastHeaders_;
  std::map<std::string, std::string> lastBodies_;
};

TEST_F(PlatformClientTest, ErrorForms) {
  // The message is only blanks, so the client must fall back to its own text with the status, yet
  // still carry the code "boom" in the APIError.
  Answer("POST", "/v1/auth/password-reset/request", 500, R"({"error":{"code":"boom","message":"  "}})");
  Answer("POST", "/v1/auth/email-verification/request", 409, R"({"error":{"code":"taken","message":"Ya existe"}})");
  Answer("POST", "/v1/auth/register", 502, "<html>gateway</html>");
  // A success status with an unreadable body: the service refused nothing, so this must come out
  // as a plain read error and not as an APIError.
  Answer("POST", "/v1/auth/login", 200, "{not json");
  Start();
  auto blank = client_->RequestPasswordReset(Context::Background(), "a@b.co");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().Message(), "Nuvra Cloud respondió con estado 500");
  auto api = AsAPIError(blank.error());
  ASSERT_TRUE(api);
  EXPECT_EQ(api->statusCode, 500);
  EXPECT_EQ(api->code, "boom");

  auto coded = client_->RequestEmailVerification(Context::Background(), "a@b.co");
  ASSERT_FALSE(coded);
  EXPECT_EQ(coded.error().Message(), "Ya existe");
  EXPECT_EQ(AsAPIError(coded.error())->code, "taken");

  auto html = client_->Register(Context::Background(), "a@b.co", "x", "Ana");
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().Message(), "Nuvra Cloud respondió con estado 502");

  auto garbled = client_->Login(Context::Background(), "a@b.co", "x");
  ASSERT_FALSE(garbled);
  EXPECT_TRUE(garbled.error().Message().starts_with("leer respuesta de Nuvra Cloud: ")) << garbled.error().Message();
  EXPECT_FALSE(AsAPIError(garbled.error()));

  // Nothing is expected to listen on port 1, so the connection itself fails and the error gets the
  // connection prefix.
  Client down("http://127.0.0.1:1", keychain_);
  auto offline = down.RequestPasswordReset(Context::Background(), "a@b.co");
  ASSERT_FALSE(offline);
  EXPECT_TRUE(offline.error().Message().starts_with("conectar con Nuvra Cloud: ")) << offline.error().Message();
}

TEST_F(PlatformClientTest, RequestShapeAndHeaders) {
  Answer("POST", "/v1/auth/register", 201,
         R"({"registration":{"email":"ana@example.com","verificationRequired":true,"message":"viejo"},"message":"Revisa tu correo"})");
  Answer("GET", "/v1/me", 200, R"({"user":{"id":"usr_1","email":"ana@example.com","displayName":"Ana"}})");
  Start();
  // Email and display name are sent trimmed, but the password must go out exactly as typed,
  // because its blanks are part of the secret.
  auto reg = client_->Register(Context::Background(), "  ana@example.com ", " secreto con espacios ", "  Ana ");
  ASSERT_TRUE(reg) << reg.error().Message();
  // The answer carries two messages, and the outer one replaces "viejo" from inside the
  // registration object.
  EXPECT_EQ(reg->message, "Revisa tu correo");
  auto sent = json::Value::parse(lastBodies_["/v1/auth/register"]);
  // Comparing parsed values ignores key order and spacing but fails on an additional field, so a
  // new request field has to be added here too.
  EXPECT_EQ(sent, json::Value::parse(R"({"clientType":"desktop","email":"ana@example.com",
      "password":" secreto con espacios ","displayName":"Ana","deviceName":"equipo-prueba"})"));
  const auto& h = lastHeaders_["/v1/auth/register"];
  EXPECT_EQ(h.find("User-Agent")->second, "Nuvra/development (linux; amd64)");
  EXPECT_EQ(h.find("Accept")->second, "application/json");
  EXPECT_EQ(h.find("Content-Type")->second, "application/json");
  EXPECT_EQ(h.count("Authorization"), 0u);

  // The access token is good for ten more minutes, so the sync can go straight to /v1/me with it;
  // no refresh route exists in this test.
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  ASSERT_TRUE(client_->SyncSession(Context::Background()));
  const auto& g = lastHeaders_["/v1/me"];
  EXPECT_EQ(g.find("Authorization")->second, "Bearer acc");
  // A GET has no body, so it must not announce a content type.
  EXPECT_EQ(g.count("Content-Type"), 0u);
}

// A 200 status is not enough: the registration here says no verification is required, and the
// login session has a refresh token of blanks and no expiry times. Both must be refused with the
// client's own message.
TEST_F(PlatformClientTest, RegistrationAndLoginAnswersMustBeComplete) {
  Answer("POST", "/v1/auth/register", 200,
         R"({"registration":{"email":"ana@example.com","verificationRequired":false},"message":"hola"})");
  Answer("POST", "/v1/auth/login", 200,
         R"({"session":{"accessToken":"acc","refreshToken":"  ","user":{"id":"usr_1"}}})");
  Start();
  auto reg = client_->Register(Context::Background(), "ana@example.com", "x", "Ana");
  ASSERT_FALSE(reg);
  EXPECT_EQ(reg.error().Message(), "Nuvra Cloud no devolvió una confirmación de registro válida");
  auto login = client_->Login(Context::Background(), "ana@example.com", "x");
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error().Message(), "Nuvra Cloud no devolvió una sesión válida");
  EXPECT_FALSE(Stored()) << "nothing is stored";
}

// No route is registered, so the outcomes here rest on the keychain and the clock alone. The steps
// share one keychain, each Seed replacing the item the previous step left.
TEST_F(PlatformClientTest, OfflineSessionRules) {
  Start();
  ASSERT_TRUE(keychain_->Set(kKeychainService, kLegacyTokenItem, "old"));
  auto none = client_->GetSession(Context::Background());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->user.id.empty());
  EXPECT_FALSE(keychain_->Get(kKeychainService, kLegacyTokenItem)) << "the legacy item goes when no session is found";

  // Access token expired an hour ago, refresh token good: still signed in offline.
  Seed(StoredJson("tok-acc-1", kNow - 1h, "tok-ref-1", kNow + 24h));
  // An expired access token does not sign the user out, because the refresh token can still obtain
  // a new one later.
  auto s = client_->GetSession(Context::Background());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->user.id, "usr_1");
  EXPECT_EQ(s->deviceName, "equipo-prueba");
  auto page = json::Marshal(*s);
  // These tokens are spelled distinctively on purpose: "acc" and "ref" would also match the field
  // names accessExpiresAt and refreshExpiresAt.
  EXPECT_EQ(page->find("tok-acc-1"), std::string::npos);
  EXPECT_EQ(page->find("tok-ref-1"), std::string::npos);

  // Refresh token expired: signed out and the item is removed.
  Seed(StoredJson("acc", kNow - 1h, "ref", kNow - 1s));
  s = client_->GetSession(Context::Background());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->user.id.empty());
  EXPECT_FALSE(Stored());

  // No refresh token: signed out, the item is left alone.
  Seed(StoredJson("acc", kNow + 1h, "", kNow + 24h));
  // The access token still has an hour left, so this shows that the refresh token decides whether
  // a session counts.
  EXPECT_TRUE(client_->GetSession(Context::Background())->user.id.empty());
  EXPECT_TRUE(Stored());

  // Unreadable item: removed, signed out, no error.
  Seed("{broken");
  s = client_->GetSession(Context::Background());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->user.id.empty());
  EXPECT_FALSE(keychain_->Get(kKeychainService, kSessionItem));

  // A keychain that cannot be read must be reported as an error; answering "signed out" would hide
  // a session that may still be there.
  keychain_->FailWith(Error("keyring locked"));
  auto locked = client_->GetSession(Context::Background());
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().Message(), "leer sesión del llavero: keyring locked");
}

TEST_F(PlatformClientTest, SyncRefreshesAnExpiredAccessTokenAndSignsOutOn401) {
  Answer("POST", "/v1/auth/refresh", 200, SessionAnswer("acc2", "ref2"));
  Start();
  Seed(StoredJson("acc", kNow - 1h, "ref", kNow + 24h));
  // There is no /v1/me route here, so the sync has to succeed on the refresh answer alone.
  auto s = client_->SyncSession(Context::Background());
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->user.id, "usr_1");
  EXPECT_EQ(calls_["/v1/auth/refresh"], 1);
  // The request must spend the old token "ref", and the item must then hold its replacement
  // "ref2", which the next refresh will need.
  EXPECT_EQ(json::Value::parse(lastBodies_["/v1/auth/refresh"])["refreshToken"], "ref");
  EXPECT_EQ(Stored()->refreshToken, "ref2");
}

// By the clock the access token is still good, so the first 401 comes from /v1/me and leads to a
// refresh. When that is refused with 401 too, the sync succeeds with an empty user and the item is
// gone.
TEST_F(PlatformClientTest, RefreshRefusedMeansSignedOut) {
  Answer("GET", "/v1/me", 401, R"({"error":{"code":"invalid_token","message":"caducó"}})");
  Answer("POST", "/v1/auth/refresh", 401, R"({"error":{"code":"invalid_refresh_token","message":"no"}})");
  Start();
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  auto s = client_->SyncSession(Context::Background());
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_TRUE(s->user.id.empty());
  EXPECT_FALSE(Stored());
}

// Unlike a refused refresh, a 503 says nothing about the tokens, so the caller gets the service's
// message and the session stays stored.
TEST_F(PlatformClientTest, SyncKeepsTheStoredSessionOnOtherFailures) {
  Answer("GET", "/v1/me", 503, R"({"error":{"code":"down","message":"Mantenimiento"}})");
  Start();
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  auto s = client_->SyncSession(Context::Background());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "Mantenimiento");
  EXPECT_TRUE(Stored());
}

TEST_F(PlatformClientTest, SyncStoresAChangedProfile) {
  Answer("GET", "/v1/me", 200,
         R"({"user":{"id":"usr_1","email":"ana@example.com","displayName":"Ana María","emailVerified":true}})");
  Start();
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  auto s = client_->SyncSession(Context::Background());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->user.displayName, "Ana María");
  EXPECT_EQ(Stored()->user.displayName, "Ana María");
  // Only the profile changes: writing it back must not lose the tokens stored beside it.
  EXPECT_EQ(Stored()->accessToken, "acc");
}

// The service rejects a token that the clock still considers good. The client must refresh once,
// repeat the request with the new token and return the second answer as if nothing had happened.
TEST_F(PlatformClientTest, WriterRetriesOnceAfterA401) {
  std::atomic<int> writerCalls = 0;
  server_.server().Post("/v1/writer/generate", [&](const httplib::Request& req, httplib::Response& res) {
    // The value is taken from the increment itself, so the branch depends on this request's own
    // number.
    int n = ++writerCalls;
    if (n == 1) {
      EXPECT_EQ(req.get_header_value("Authorization"), "Bearer acc");
      res.status = 401;
      res.set_content(R"({"error":{"code":"invalid_token","message":"caducó"}})", "application/json");
      return;
    }
    EXPECT_EQ(req.get_header_value("Authorization"), "Bearer acc2");
    res.set_content(R"({"requestId":"r1","result":{"content":"Hola","format":"markdown","sources":[]}})",
                    "application/json");
  });
  Answer("POST", "/v1/auth/refresh", 200, SessionAnswer("acc2", "ref2"));
  Start();
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  WriterRequest req;
  req.requestId = "r1";
  req.action = "generate";
  auto r = client_->GenerateWriter(Context::Background(), req);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->result.content, "Hola");
  EXPECT_EQ(writerCalls, 2);
  EXPECT_EQ(calls_["/v1/auth/refresh"], 1);
}

TEST_F(PlatformClientTest, WriterGivesUpAfterTheSecond401AndNeedsASession) {
  std::atomic<int> writerCalls = 0;
  server_.server().Post("/v1/writer/generate", [&](const httplib::Request&, httplib::Response& res) {
    ++writerCalls;
    res.status = 401;
    res.set_content(R"({"error":{"code":"invalid_token","message":"Sesión caducada"}})", "application/json");
  });
  server_.server().Post("/v1/auth/refresh", [&](const httplib::Request& req, httplib::Response& res) {
    // New tokens are derived from the one received, "ref" giving "ref-a" and "ref-r". Refreshing
    // therefore keeps succeeding, and only the client's own limit can stop the retries.
    auto token = json::Value::parse(req.body)["refreshToken"].get<std::string>();
    res.set_content(SessionAnswer(token + "-a", token + "-r"), "application/json");
  });
  Start();
  WriterRequest req;
  req.requestId = "r1";
  req.action = "generate";
  auto none = client_->GenerateWriter(Context::Background(), req);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "inicia sesión en Nuvra Cloud para usar Writer");
  // Without a session the request must fail before it reaches the network.
  EXPECT_EQ(writerCalls, 0);

  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  auto r = client_->GenerateWriter(Context::Background(), req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Sesión caducada");
  // One original request and one retry; the second 401 is handed to the caller with the service's
  // message.
  EXPECT_EQ(writerCalls, 2);
}

TEST_F(PlatformClientTest, EmptyWriterContentIsAFailure) {
  // The content is only blanks, so despite the 200 the client must treat it as missing.
  Answer("POST", "/v1/writer/generate", 200, R"({"requestId":"r1","result":{"content":"  "}})");
  Start();
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  WriterRequest req;
  req.requestId = "r1";
  auto r = client_->GenerateWriter(Context::Background(), req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "Nuvra Cloud no devolvió contenido de Writer");
  auto sent = json::Value::parse(lastBodies_["/v1/writer/generate"]);
  EXPECT_TRUE(sent["nearby"].is_object()) << "the nearby object is always written";
  // The instruction was left unset, and an unset one is omitted rather than sent as an empty
  // string.
  EXPECT_FALSE(sent.contains("instruction"));
}

TEST_F(PlatformClientTest, ConcurrentRefreshesSendTheTokenOnce) {
  std::atomic<int> refreshes = 0;
  server_.server().Post("/v1/auth/refresh", [&](const httplib::Request&, httplib::Response& res) {
    ++refreshes;
    server_.Sleep(100ms);  // keep the first refresh open while the others arrive
    res.set_content(SessionAnswer("acc2", "ref2"), "application/json");
  });
  Start();
  // The access token ended a minute ago, so the four threads start out needing a refresh with the
  // same "ref".
  Seed(StoredJson("acc", kNow - 1min, "ref", kNow + 24h));
  std::vector<std::thread> threads;
  std::atomic<int> signedIn = 0;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      auto s = client_->SyncSession(Context::Background());
      if (s && !s->user.id.empty()) ++signedIn;
    });
  for (auto& t : threads) t.join();
  // One thread sends "ref" and the others must share its outcome; sending it again would spend a
  // token that has already been replaced.
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(signedIn, 4);
  EXPECT_EQ(Stored()->refreshToken, "ref2");
}

TEST_F(PlatformClientTest, LogoutIsLocalAtOnceAndRevokesInTheBackground) {
  std::atomic<int> revoked = 0;
  std::string auth;
  server_.server().Post("/v1/auth/logout", [&](const httplib::Request& req, httplib::Response& res) {
    auth = req.get_header_value("Authorization");
    ++revoked;
    res.set_content("{}", "application/json");
  });
  Start();
  Seed(StoredJson("acc", kNow + 10min, "ref", kNow + 24h));
  ASSERT_TRUE(keychain_->Set(kKeychainService, kLegacyTokenItem, "old"));
  // Logout returns once the local items are gone, so the checks right after it need no wait.
  ASSERT_TRUE(client_->Logout(Context::Background()));
  EXPECT_FALSE(Stored());
  EXPECT_FALSE(keychain_->Get(kKeychainService, kLegacyTokenItem));
  // The revocation runs on another thread. Waiting here must come before reading revoked and auth,
  // or the test could look before the request arrived.
  client_->WaitForBackgroundTasks();
  EXPECT_EQ(revoked, 1);
  // The token was already removed from the keychain, so the background task must have kept its own
  // copy.
  EXPECT_EQ(auth, "Bearer acc");

  // Nothing stored: nothing to revoke, no error.
  ASSERT_TRUE(client_->Logout(Context::Background()));
  client_->WaitForBackgroundTasks();
  EXPECT_EQ(revoked, 1);
}

TEST(PlatformClientSettings, AddressesAndNames) {
  auto kc = std::make_shared<MemoryKeychain>();
  // Plain http is refused for this host, though the loopback tests use it. The refusal comes from
  // the first call and not the constructor, and BaseURL still reports the address without its
  // final slash.
  Client plain("http://cloud.example.com/", kc);
  auto r = plain.RequestPasswordReset(Context::Background(), "a@b.co");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Message().find("debe usar https"), std::string::npos) << r.error().Message();
  EXPECT_EQ(plain.BaseURL(), "http://cloud.example.com");

  // Outer blanks and the run of trailing slashes go, while the path "/api" stays.
  setenv("NUVRA_PLATFORM_API_URL", "  https://cloud.example.com/api///  ", 1);
  EXPECT_EQ(BaseURLFromEnvironment(), "https://cloud.example.com/api");
  // Unsetting checks the default and also keeps the value from reaching later tests in this
  // process.
  unsetenv("NUVRA_PLATFORM_API_URL");
  EXPECT_EQ(BaseURLFromEnvironment(), DefaultBaseURL());

  setenv("NUVRA_APP_VERSION", " v2.0.1 ", 1);
  EXPECT_EQ(AppVersion(), "v2.0.1");
  unsetenv("NUVRA_APP_VERSION");
  EXPECT_EQ(AppVersion(), "development");
  EXPECT_EQ(UserAgent("development"), "Nuvra/development (linux; amd64)");
  // The name depends on the machine, so only its presence can be checked.
  EXPECT_FALSE(DeviceName().empty());
}

TEST(PlatformClientSettings, BlankHostNameFallsBack) {
  testing::LoopbackServer server;
  std::string device;
  server.server().Post("/v1/auth/login", [&](const httplib::Request& req, httplib::Response& res) {
    device = json::Value::parse(req.body)["deviceName"];
    // The handler has the device name by now, so the login may fail; its result is ignored.
    res.status = 401;
  });
  server.Start();
  ClientOptions o;
  o.deviceName = "  ";
  Client c(server.Url(), std::make_shared<MemoryKeychain>(), o);
  (void)c.Login(Context::Background(), "a@b.co", "x");
  EXPECT_EQ(device, "Nuvra en linux");
}

}  // namespace
}  // namespace nuvra::nuvraplatform
