// The client against the real stand-in cloud service on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud/server.h"
#include "internal/nuvraplatform/client.h"
#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::nuvraplatform {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// Runs a real server and a real client in one process for each test, joined by a shared fake clock
// and an in-memory keychain. Tests move time with Advance and look into the keychain to see tokens
// the public API hides.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed start makes expiries exact, so a test can compare them for equality.
    clock_.Set(TimePoint(std::chrono::seconds(1'900'000'000)));
    cloud::ServerOptions o;
    o.dataDir = dir_.string();
    o.accounts.cost = {1 << 10, 8, 1};
    auto s = cloud::Server::Create(o, clock_);
    ASSERT_TRUE(s) << s.error().Message();
    server_ = std::move(*s);
    server_->Start();
    keychain_ = std::make_shared<platform::keychain::MemoryKeychain>();
    ClientOptions co;
    // The server was created with this same clock, so one Advance lets a token lapse for both
    // sides at once.
    co.clock = &clock_;
    co.deviceName = "equipo";
    co.logoutLimit = 10s;  // the revocation must arrive even on a loaded machine
    client_ = std::make_unique<Client>(server_->URL(), keychain_, co);
  }
  void TearDown() override {
    // Waits first so that a pending revocation still finds the server running. The null checks
    // matter because a failed ASSERT in SetUp leaves these pointers empty and TearDown runs all
    // the same.
    if (client_) client_->WaitForBackgroundTasks();
    if (server_) server_->Stop();
  }
  // Follows the link of the newest mail of a kind in the outbox, as a user would.
  std::string FollowLatestLink(const std::string& kind = "verify-email") {
    // Newest is judged by file name and not by modification time, so this relies on outbox names
    // sorting in the order the mails were written.
    stdfs::path newest;
    for (const auto& f : stdfs::directory_iterator(server_->OutboxFolder()))
      if (f.path().filename().string().find(kind) != std::string::npos &&
          (newest.empty() || f.path().filename() > newest.filename()))
        newest = f.path();
    std::ifstream in(newest);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string mail = ss.str();
    size_t at = mail.find(server_->URL());
    EXPECT_NE(at, std::string::npos);
    // Takes what lies between the server's address and the end of the line. With the address at
    // 100, 22 characters long, and the newline at 160, the path has 160 - 100 - 22 = 38
    // characters.
    std::string path = mail.substr(at + server_->URL().size(), mail.find('\n', at) - at - server_->URL().size());
    httplib::Client browser("127.0.0.1", server_->Port());
    auto r = browser.Get(path);
    EXPECT_TRUE(r && r->status == 200);
    return path;
  }
  // Reads the keychain item directly, since Session carries no tokens. Gives an empty string when
  // nothing is stored.
  std::string StoredRefreshToken() {
    auto t = keychain_->Get(kKeychainService, kSessionItem);
    return t ? json::Unmarshal<Client::storedSession>(*t)->refreshToken : "";
  }

  nuvra::testing::TempDir tmp_;
  // Initialised from tmp_, so it must stay declared after it.
  const stdfs::path dir_{tmp_.path()};
  // Declared before the server and the client so that it is destroyed after them; the client keeps
  // a pointer to it.
  FakeClock clock_;
  std::unique_ptr<cloud::Server> server_;
  std::shared_ptr<platform::keychain::MemoryKeychain> keychain_;
  std::unique_ptr<Client> client_;
};

TEST_F(StandInTest, RegisterVerifySignInRefreshAndSignOut) {
  auto ctx = Context::Background();
  // The blanks are removed by the client. The lower-case address expected below comes from the
  // service, as the client does not change case.
  auto reg = client_->Register(ctx, " Ana@Example.com ", "una clave muy larga", " Ana ");
  ASSERT_TRUE(reg) << reg.error().Message();
  EXPECT_EQ(reg->email, "ana@example.com");
  EXPECT_TRUE(reg->verificationRequired);
  EXPECT_FALSE(reg->message.empty());

  auto early = client_->Login(ctx, "ana@example.com", "una clave muy larga");
  ASSERT_FALSE(early);
  EXPECT_TRUE(text::ContainsFold(early.error().Message(), "confirma tu correo")) << early.error().Message();
  // An unconfirmed address gives 403 while a wrong password gives 401, and both statuses survive
  // the trip through the tagged error.
  EXPECT_EQ(AsAPIError(early.error())->statusCode, 403);

  FollowLatestLink();
  auto wrong = client_->Login(ctx, "ana@example.com", "no es la clave");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(AsAPIError(wrong.error())->statusCode, 401);

  auto s = client_->Login(ctx, "ana@example.com", "una clave muy larga");
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->user.email, "ana@example.com");
  EXPECT_TRUE(s->user.emailVerified);
  EXPECT_EQ(s->deviceName, "equipo");
  EXPECT_EQ(s->accessExpiresAt.value, clock_.Now() + 15min);
  std::string firstRefresh = StoredRefreshToken();
  ASSERT_FALSE(firstRefresh.empty());

  auto synced = client_->SyncSession(ctx);
  ASSERT_TRUE(synced) << synced.error().Message();
  EXPECT_EQ(synced->user, s->user);
  EXPECT_EQ(StoredRefreshToken(), firstRefresh) << "a valid access token needs no refresh";

  // Near expiry: the access token lapsed, the client renews the pair.
  clock_.Advance(16min);
  // Sixteen minutes is past the 15-minute access token, yet GetSession still reports the user
  // because it looks only at the refresh expiry.
  EXPECT_EQ(client_->GetSession(ctx)->user.id, s->user.id);
  synced = client_->SyncSession(ctx);
  ASSERT_TRUE(synced) << synced.error().Message();
  EXPECT_EQ(synced->user.id, s->user.id);
  // A changed token shows that the sync really renewed the pair and did not just return the stored
  // session.
  EXPECT_NE(StoredRefreshToken(), firstRefresh);

  // Without a writer service the stand-in refuses clearly.
  WriterRequest w;
  w.requestId = "r1";
  w.action = "generate";
  auto writer = client_->GenerateWriter(ctx, w);
  ASSERT_FALSE(writer);
  EXPECT_NE(writer.error().Message().find("no está configurado"), std::string::npos) << writer.error().Message();

  // Must be read before Logout, which deletes the keychain item.
  std::string lastRefresh = StoredRefreshToken();
  ASSERT_TRUE(client_->Logout(ctx));
  EXPECT_TRUE(client_->GetSession(ctx)->user.id.empty());
  client_->WaitForBackgroundTasks();
  // The service ended the session too: its refresh token no longer works.
  httplib::Client raw("127.0.0.1", server_->Port());
  // Posted without the client, which no longer holds the token. The wait above matters: without it
  // this request could overtake the revocation.
  auto r = raw.Post("/v1/auth/refresh",
                    json::Value{{"clientType", "desktop"}, {"refreshToken", lastRefresh}, {"deviceName", ""}}.dump(),
                    "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
}

TEST_F(StandInTest, PasswordResetAndVerificationMails) {
  auto ctx = Context::Background();
  ASSERT_TRUE(client_->Register(ctx, "ana@example.com", "una clave muy larga", "Ana"));
  auto again = client_->RequestEmailVerification(ctx, "ana@example.com");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->empty());
  FollowLatestLink();

  auto known = client_->RequestPasswordReset(ctx, "ana@example.com");
  auto unknown = client_->RequestPasswordReset(ctx, "nadie@example.com");
  ASSERT_TRUE(known && unknown);
  // The same answer for a known and an unknown address means the reply does not reveal who has an
  // account.
  EXPECT_EQ(*known, *unknown);
  std::string link = FollowLatestLink("reset-password");
  ASSERT_TRUE(link.starts_with("/v1/auth/password-reset/confirm?token="));
  httplib::Client browser("127.0.0.1", server_->Port());
  auto done = browser.Post("/v1/auth/password-reset/confirm",
                           httplib::Params{{"token", link.substr(link.find('=') + 1)},
                                           {"password", "la nueva clave larga"},
                                           {"confirm", "la nueva clave larga"}});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  // Both halves are needed: the old password must stop working and the new one must be accepted.
  EXPECT_FALSE(client_->Login(ctx, "ana@example.com", "una clave muy larga"));
  EXPECT_TRUE(client_->Login(ctx, "ana@example.com", "la nueva clave larga"));
}

TEST_F(StandInTest, ConcurrentSyncsDoNotTripReplayDetection) {
  auto ctx = Context::Background();
  ASSERT_TRUE(client_->Register(ctx, "ana@example.com", "una clave muy larga", "Ana"));
  FollowLatestLink();
  ASSERT_TRUE(client_->Login(ctx, "ana@example.com", "una clave muy larga"));
  // Twenty minutes exceeds the 15-minute access token, so each thread that loads the old pair has
  // to go through refresh.
  clock_.Advance(20min);
  std::vector<std::thread> threads;
  std::atomic<int> signedIn = 0;
  // The threads may overlap or run one after another. Overlapping callers share one future, and a
  // later one finds the newer pair in the keychain, so all four should end signed in.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      auto s = client_->SyncSession(ctx);
      if (s && !s->user.id.empty()) ++signedIn;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(signedIn, 4);
  // Had a used refresh token been sent again, the service would have ended the session and this
  // sync would come back with an empty user.
  auto later = client_->SyncSession(ctx);
  ASSERT_TRUE(later);
  EXPECT_FALSE(later->user.id.empty()) << "the service did not end the session";
}

TEST_F(StandInTest, ServiceDownKeepsTheSessionAndLogoutStillSignsOut) {
  auto ctx = Context::Background();
  ASSERT_TRUE(client_->Register(ctx, "ana@example.com", "una clave muy larga", "Ana"));
  FollowLatestLink();
  ASSERT_TRUE(client_->Login(ctx, "ana@example.com", "una clave muy larga"));
  // TearDown calls Stop again, so this test also relies on a second Stop being harmless.
  server_->Stop();
  // With the access token lapsed, the sync goes straight to a refresh. The failed connection is
  // not a 401, so the session must not be deleted.
  clock_.Advance(20min);
  auto synced = client_->SyncSession(ctx);
  ASSERT_FALSE(synced);
  EXPECT_TRUE(synced.error().Message().starts_with("conectar con Nuvra Cloud: ")) << synced.error().Message();
  EXPECT_FALSE(client_->GetSession(ctx)->user.id.empty()) << "a network failure keeps the session";

  // Succeeds although the service is unreachable, because Logout reports only on the keychain and
  // leaves the revocation to its thread.
  ASSERT_TRUE(client_->Logout(ctx));
  EXPECT_TRUE(client_->GetSession(ctx)->user.id.empty());
  client_->WaitForBackgroundTasks();  // bounded by the revocation limit
}

}  // namespace
}  // namespace nuvra::nuvraplatform
