/*
 * Exercises the account service from registration to password reset through its public calls,
 * along with the hashing, token and address helpers beneath it. Each fixture test gets a fresh
 * database in a temporary directory, a clock moved by hand and a mailer that keeps messages in
 * memory. Tokens travel as they would for a user: the service mails a link, the test cuts the
 * token out of the body and hands it back. Steps within a test build on each other, since shares,
 * failure counts and mail intervals persist until the clock is advanced.
 */
#include "cloud/accounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "nuvra-shared/base/testing/temp_dir.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::cloud {
namespace {

using namespace std::chrono_literals;

// Stands in for real delivery and keeps the mails in sending order, so tests can count them and
// read their links. Tests clear the list when only later mails matter.
struct RecordingMailer : Mailer {
  std::vector<Mail> sent;
  Status Send(const Mail& m) override {
    sent.push_back(m);
    return Ok();
  }
  // The token of the last link in the last mail.
  std::string LastToken() const {
    if (sent.empty()) return {};
    const std::string& b = sent.back().body;
    size_t at = b.rfind("token=");
    if (at == std::string::npos) return {};
    // The token runs to the next space or line break, or to the end of the body. For "token=abc\n"
    // at 0, end is 9, and 9 - 0 - 6 leaves the 3 characters after the 6 of "token=".
    size_t end = b.find_first_of(" \n", at);
    return b.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
  }
};

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountsOptions o;
    // Keeps the many hashes of these tests cheap: scrypt needs 128 * N * r bytes, here 128 * 1024
    // * 8 = 1 MiB, against the 32 MB of the service's normal cost.
    o.cost = {1 << 10, 8, 1};
    o.publicURL = "http://127.0.0.1:1";
    auto a = Accounts::Open((dir_ / "cloud.db").string(), o, clock_, mailer_);
    ASSERT_TRUE(a) << a.error().Message();
    accounts_ = std::move(*a);
  }
  void TearDown() override {
    accounts_.reset();
  }
  // A confirmed account.
  void Confirmed(const std::string& email, const std::string& password) {
    // The address must be new to the test: the token is read from the newest mail, so registration
    // has to have just sent a confirmation link. A failed assertion here leaves only this helper,
    // not the calling test.
    ASSERT_TRUE(accounts_->Register(email, password, "Ana"));
    ASSERT_TRUE(accounts_->ConfirmEmail(mailer_.LastToken()));
  }

  // Order matters: dir_ is built from tmp_, and accounts_ comes last so that it is destroyed
  // before the clock and mailer it holds references to.
  nuvra::testing::TempDir tmp_;
  const std::filesystem::path dir_{tmp_.path()};
  // An arbitrary but fixed start, 56 years of 365 days after the epoch. Expiry is tested by
  // advancing this clock, never by sleeping.
  FakeClock clock_{TimePoint(std::chrono::hours(24 * 365 * 56))};
  RecordingMailer mailer_;
  std::unique_ptr<Accounts> accounts_;
};

TEST(Crypto, PasswordHashes) {
  ScryptCost cheap{1 << 10, 8, 1};
  auto a = HashPassword("correct horse battery", cheap);
  auto b = HashPassword("correct horse battery", cheap);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);  // fresh salt each time
  EXPECT_TRUE(VerifyPassword("correct horse battery", *a));
  EXPECT_FALSE(VerifyPassword("correct horse batterx", *a));
  // A damaged stored hash has to count as a wrong password. The list covers an empty string,
  // missing or far too short fields, another scheme's name and a letter where the cost number
  // belongs.
  for (std::string bad : {"", "scrypt$1024$8$1$", "bcrypt$x", "scrypt$1024$8$1$AAAA$AAAA", "scrypt$x$8$1$AAAA$AAAA"})
    EXPECT_FALSE(VerifyPassword("correct horse battery", bad)) << bad;
  // The digest of "abc" is the well-known example for SHA-256, so this pins both the algorithm and
  // the lower-case hex form.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(RandomToken(), RandomToken());
}

TEST(Crypto, EmailNormalization) {
  EXPECT_EQ(NormalizeEmail("  Ana@Example.COM "), "ana@example.com");
  // Each entry breaks one rule, such as no dot in the domain, two @ signs or a trailing dot. In
  // the last one the escape stops at the @, which is no hex digit, leaving a single control
  // character in the name.
  for (std::string bad : {"", "ana", "@x.com", "ana@", "ana@x", "a b@x.com", "a@b@x.com", "ana@x.com.", "a\x01@x.com"})
    EXPECT_EQ(NormalizeEmail(bad), "") << bad;
}

TEST_F(AccountsTest, RegisterConfirmAndLogin) {
  auto reg = accounts_->Register(" Ana@Example.com ", "una clave muy larga", " Ana ");
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->email, "ana@example.com");
  EXPECT_TRUE(reg->verificationRequired);
  ASSERT_EQ(mailer_.sent.size(), 1u);
  EXPECT_EQ(mailer_.sent[0].kind, "verify-email");
  EXPECT_EQ(mailer_.sent[0].to, "ana@example.com");
  EXPECT_NE(mailer_.sent[0].body.find("http://127.0.0.1:1/v1/auth/email-verification/confirm?token="),
            std::string::npos);

  // The password is right, so the answer is 403 with a hint to confirm, not the 401 of a wrong
  // password.
  auto early = accounts_->Login("ana@example.com", "una clave muy larga", "equipo");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().status, 403);
  EXPECT_TRUE(text::ContainsFold(early.error().message, "confirma tu correo"));

  std::string token = mailer_.LastToken();
  auto user = accounts_->ConfirmEmail(token);
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->emailVerified);
  EXPECT_FALSE(accounts_->ConfirmEmail(token)) << "a link works once";

  // Different capitals reach the same account because login normalizes the address as registration
  // did.
  auto s = accounts_->Login("ANA@example.com", "una clave muy larga", "equipo");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->user.displayName, "Ana");
  // Exact equality holds because the fake clock stands still between the login and this check.
  EXPECT_EQ(s->accessExpiresAt.value, clock_.Now() + 15min);
  EXPECT_EQ(s->refreshExpiresAt.value, clock_.Now() + 24h * 30);
  auto me = accounts_->Authenticate(s->accessToken);
  ASSERT_TRUE(me);
  EXPECT_EQ(me->id, s->user.id);
}

// Each row is valid except for one field, so the code shows which check refused it. The row of ñ
// pins that length is counted in characters: its 22 bytes would pass a minimum of 12, its 11
// characters do not.
TEST_F(AccountsTest, RegistrationRefusals) {
  struct Case {
    std::string email, password, name, code;
  } cases[] = {
      {"no-es-correo", "una clave muy larga", "Ana", "invalid_email"},
      {"ana@example.com", "corta", "Ana", "weak_password"},
      {"ana@example.com", "ñññññññññññ", "Ana", "weak_password"},  // 11 characters, 22 bytes
      {"ana@example.com", "una clave muy larga", "  ", "invalid_display_name"},
  };
  for (const auto& c : cases) {
    auto r = accounts_->Register(c.email, c.password, c.name);
    ASSERT_FALSE(r) << c.email;
    EXPECT_EQ(r.error().code, c.code);
  }
  EXPECT_TRUE(mailer_.sent.empty());
}

TEST_F(AccountsTest, AnswersDoNotTellWhichAddressesExist) {
  Confirmed("ana@example.com", "una clave muy larga");
  // Drops the confirmation mail of the setup, so index 0 below is the mail caused by the repeated
  // registration.
  mailer_.sent.clear();

  // Registering a taken address answers like a new one and mails its owner.
  auto again = accounts_->Register("ana@example.com", "otra clave distinta", "Intruso");
  auto fresh = accounts_->Register("beto@example.com", "otra clave distinta", "Beto");
  ASSERT_TRUE(again && fresh);
  EXPECT_EQ(again->message, fresh->message);
  EXPECT_EQ(again->verificationRequired, fresh->verificationRequired);
  // One mail for each registration: the owner of the taken address is told about the attempt,
  // while the caller sees no difference.
  ASSERT_EQ(mailer_.sent.size(), 2u);
  EXPECT_EQ(mailer_.sent[0].kind, "account-exists");
  EXPECT_TRUE(accounts_->Login("ana@example.com", "una clave muy larga", "")) << "the password is unchanged";

  auto wrong = accounts_->Login("ana@example.com", "clave equivocada!", "");
  auto unknown = accounts_->Login("nadie@example.com", "clave equivocada!", "");
  ASSERT_FALSE(wrong);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(wrong.error().status, unknown.error().status);
  EXPECT_EQ(wrong.error().code, unknown.error().code);
  EXPECT_EQ(wrong.error().message, unknown.error().message);

  auto r1 = accounts_->RequestPasswordReset("ana@example.com");
  auto r2 = accounts_->RequestPasswordReset("nadie@example.com");
  auto v1 = accounts_->RequestVerification("ana@example.com");
  auto v2 = accounts_->RequestVerification("nadie@example.com");
  ASSERT_TRUE(r1 && r2 && v1 && v2);
  EXPECT_EQ(*r1, *r2);
  EXPECT_EQ(*v1, *v2);
}

TEST_F(AccountsTest, FailedLoginsAreThrottledAlikeForKnownAndUnknownAddresses) {
  Confirmed("ana@example.com", "una clave muy larga");
  for (const std::string email : {"ana@example.com", "nadie@example.com"}) {
    // Ten is the default failure limit. The eleventh try gets 429 even with the right password,
    // and an unknown address must behave the same or the limit itself would reveal which accounts
    // exist. Eleven logins stay below the account's share of 30 checks, so that limit does not
    // interfere.
    for (int i = 0; i < 10; ++i) {
      auto r = accounts_->Login(email, "clave equivocada!", "");
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().status, 401) << email << " attempt " << i;
    }
    auto blocked = accounts_->Login(email, "una clave muy larga", "");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().status, 429) << email;
  }
  // All failures carry the same time, so 16 minutes puts every one of them outside the 15-minute
  // window.
  clock_.Advance(16min);
  EXPECT_TRUE(accounts_->Login("ana@example.com", "una clave muy larga", ""));
}

// Guesses made at once are counted as they are made: no more passwords are
// checked than the limit allows, for a known address or an unknown one.
TEST_F(AccountsTest, ConcurrentGuessesAreCountedExactly) {
  constexpr int kGuesses = 60;
  // Room for every guess to wait its turn, so that only the failure limit
  // turns guesses away, whatever order they arrive in.
  AccountsOptions o;
  o.cost = {1 << 10, 8, 1};
  o.maxWaitingChecks = kGuesses;
  o.publicURL = "http://127.0.0.1:1";
  // Uses its own file because the fixture's service still has cloud.db open; the assignment below
  // then replaces that service, and Confirmed works on the new one.
  auto opened = Accounts::Open((dir_ / "guesses.db").string(), o, clock_, mailer_);
  ASSERT_TRUE(opened) << opened.error().Message();
  accounts_ = std::move(*opened);
  Confirmed("ana@example.com", "una clave muy larga");
  for (const std::string email : {"ana@example.com", "nadie@example.com"}) {
    // Releases all 60 threads together to provoke overlap. A latch cannot be reset, so each
    // address gets its own.
    std::latch start(kGuesses);
    std::atomic<int> checked{0}, refused{0};
    std::vector<std::thread> guesses;
    for (int i = 0; i < kGuesses; ++i)
      guesses.emplace_back([&] {
        start.arrive_and_wait();
        auto r = accounts_->Login(email, "clave equivocada!", "");
        if (!r && r.error().status == 401) ++checked;
        if (!r && r.error().status == 429) ++refused;
      });
    for (auto& t : guesses) t.join();
    EXPECT_EQ(checked.load(), 10) << email;
    // With 10 checked and 50 refused, the two counts add up to 60, so no guess ended in some third
    // way.
    EXPECT_EQ(refused.load(), kGuesses - 10) << email;
  }
}

// Password checks are shared out per client and per account, for logins and
// registrations alike: attackers spend their own shares and those of the
// accounts they name, never the rest of the service's. At the default
// shares, ten clients spending all of theirs on wrong logins once locked
// everyone out until the window passed.
TEST_F(AccountsTest, AttackersSpendOnlyTheirOwnShares) {
  // The fixture changes only the cost and the link address, so the limits read from here are the
  // ones its service applies.
  const AccountsOptions defaults;
  Confirmed("ana@example.com", "una clave muy larga");
  auto login = [&](std::string_view client, const std::string& email, std::string_view password) {
    auto r = accounts_->Login(email, password, "", client);
    return r ? 200 : r.error().status;
  };
  auto registration = [&](std::string_view client, const std::string& email) {
    auto r = accounts_->Register(email, "una clave muy larga", "Ana", client);
    return r ? 201 : r.error().status;
  };
  int guess = 0;
  auto attacker = [](int i) { return fmt::format("10.0.0.{}", i); };
  // The steps run in array order against one service and depend on what earlier ones spent. A step
  // returns the first unexpected status it meets, which then appears in the failure.
  struct Step {
    std::string what;
    std::function<int()> run;
    int status;
  } steps[] = {
      {"ten clients spend their shares on wrong logins",
       [&] {
         // Makes 10 * 60 = 600 checks without moving the clock. Each names a new address, so
         // neither the 30 checks of an account nor its 10 failures can cut in before the client's
         // share is gone.
         for (int c = 1; c <= 10; ++c)
           for (int i = 0; i < defaults.maxChecksPerClient; ++i)
             if (int st = login(attacker(c), fmt::format("u{}@example.com", ++guess), "clave equivocada!"); st != 401)
               return st;
         return 401;
       },
       401},
      {"one more from an attacker", [&] { return login(attacker(1), "otro@example.com", "clave equivocada!"); }, 429},
      {"the owner from an untouched address",
       [&] { return login("10.0.1.1", "ana@example.com", "una clave muy larga"); }, 200},
      {"a new registration from an untouched address", [&] { return registration("10.0.1.2", "nueva@example.com"); },
       201},
      {"rotating addresses spend one account's share",
       [&] {
         // Thirty clients use one check each, all naming the same account. The 31st request comes
         // from yet another client, so only the account's share can refuse it. Repeats still
         // answer 201 because a taken address looks like a new one.
         for (int i = 0; i < defaults.maxChecksPerAccount; ++i)
           if (int st = registration(fmt::format("10.0.2.{}", i), "blanco@example.com"); st != 201) return st;
         return registration("10.0.3.1", "blanco@example.com");
       },
       429},
      {"another account meanwhile", [&] { return login("10.0.3.2", "ana@example.com", "una clave muy larga"); }, 200},
      {"an attacker once the window passed",
       [&] {
         // One second beyond the window, so that every earlier check has aged out.
         clock_.Advance(defaults.checkWindow + 1s);
         return login(attacker(1), "otro@example.com", "clave equivocada!");
       },
       401},
  };
  for (const auto& step : steps) EXPECT_EQ(step.run(), step.status) << step.what;
}

TEST_F(AccountsTest, RefreshTokensRotateAndAReplayEndsTheSession) {
  Confirmed("ana@example.com", "una clave muy larga");
  auto first = accounts_->Login("ana@example.com", "una clave muy larga", "equipo");
  ASSERT_TRUE(first);
  auto second = accounts_->Refresh(first->refreshToken, "equipo");
  ASSERT_TRUE(second);
  EXPECT_NE(second->refreshToken, first->refreshToken);
  EXPECT_FALSE(accounts_->Authenticate(first->accessToken)) << "the old access token ends with the rotation";
  EXPECT_TRUE(accounts_->Authenticate(second->accessToken));

  // The order is essential: the second refresh token is still unused here, so its refusal below
  // can only come from the replay having ended the session.
  auto replay = accounts_->Refresh(first->refreshToken, "equipo");
  ASSERT_FALSE(replay);
  EXPECT_EQ(replay.error().status, 401);
  EXPECT_FALSE(accounts_->Refresh(second->refreshToken, "equipo")) << "the replay ended the whole session";
  EXPECT_FALSE(accounts_->Authenticate(second->accessToken));

  // Another session of the same user is not touched.
  auto other = accounts_->Login("ana@example.com", "una clave muy larga", "otro");
  ASSERT_TRUE(other);
  EXPECT_TRUE(accounts_->Refresh(other->refreshToken, "otro"));
  EXPECT_FALSE(accounts_->Refresh("ncr_inventado", ""));
  EXPECT_FALSE(accounts_->Refresh("", ""));
}

TEST_F(AccountsTest, TokensExpire) {
  Confirmed("ana@example.com", "una clave muy larga");
  auto s = accounts_->Login("ana@example.com", "una clave muy larga", "");
  ASSERT_TRUE(s);
  // The access token lives 15 minutes: it holds at 14 and fails at 16. The refresh token lasts 30
  // days and still works then, but its successor fails after 31.
  clock_.Advance(14min);
  EXPECT_TRUE(accounts_->Authenticate(s->accessToken));
  clock_.Advance(2min);
  auto expired = accounts_->Authenticate(s->accessToken);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().status, 401);
  auto renewed = accounts_->Refresh(s->refreshToken, "");
  ASSERT_TRUE(renewed);
  EXPECT_TRUE(accounts_->Authenticate(renewed->accessToken));
  clock_.Advance(24h * 31);
  EXPECT_FALSE(accounts_->Refresh(renewed->refreshToken, ""));
}

TEST_F(AccountsTest, LogoutEndsTheSessionEvenWithAnExpiredAccessToken) {
  Confirmed("ana@example.com", "una clave muy larga");
  auto s = accounts_->Login("ana@example.com", "una clave muy larga", "");
  ASSERT_TRUE(s);
  // Past the 15-minute access lifetime, yet the token must still identify its session for logout.
  // The second logout fails because that session is gone.
  clock_.Advance(20min);
  EXPECT_TRUE(accounts_->Logout(s->accessToken));
  EXPECT_FALSE(accounts_->Refresh(s->refreshToken, ""));
  EXPECT_FALSE(accounts_->Logout(s->accessToken));
}

TEST_F(AccountsTest, PasswordReset) {
  Confirmed("ana@example.com", "una clave muy larga");
  auto s = accounts_->Login("ana@example.com", "una clave muy larga", "");
  ASSERT_TRUE(s);
  mailer_.sent.clear();
  ASSERT_TRUE(accounts_->RequestPasswordReset("nadie@example.com"));
  EXPECT_TRUE(mailer_.sent.empty());
  ASSERT_TRUE(accounts_->RequestPasswordReset("ana@example.com"));
  ASSERT_EQ(mailer_.sent.size(), 1u);
  EXPECT_EQ(mailer_.sent[0].kind, "reset-password");
  std::string token = mailer_.LastToken();
  // The request succeeds like any other although the interval holds the mail back; the token saved
  // above stays usable.
  ASSERT_TRUE(accounts_->RequestPasswordReset("ana@example.com"));
  EXPECT_EQ(mailer_.sent.size(), 1u) << "one mail a minute";

  // Neither looking at the link nor a refused weak password may use it up, since the same token
  // has to set the password afterwards.
  EXPECT_TRUE(accounts_->CheckResetLink(token));
  auto weak = accounts_->ResetPassword(token, "corta");
  ASSERT_FALSE(weak);
  EXPECT_EQ(weak.error().code, "weak_password");
  ASSERT_TRUE(accounts_->ResetPassword(token, "la nueva clave larga"));
  EXPECT_FALSE(accounts_->ResetPassword(token, "otra nueva clave larga")) << "a link works once";
  EXPECT_FALSE(accounts_->Refresh(s->refreshToken, "")) << "a reset ends every session";
  EXPECT_FALSE(accounts_->Login("ana@example.com", "una clave muy larga", ""));
  EXPECT_TRUE(accounts_->Login("ana@example.com", "la nueva clave larga", ""));

  // Gets past the 60-second mail interval so that a new link is really sent; the 61 minutes that
  // follow exceed its one-hour life.
  clock_.Advance(2min);
  ASSERT_TRUE(accounts_->RequestPasswordReset("ana@example.com"));
  std::string late = mailer_.LastToken();
  clock_.Advance(61min);
  EXPECT_FALSE(accounts_->CheckResetLink(late));
  EXPECT_FALSE(accounts_->ResetPassword(late, "otra nueva clave larga"));
}

TEST_F(AccountsTest, StoreHoldsNoSecretInTheClear) {
  ASSERT_TRUE(accounts_->Register("ana@example.com", "una clave muy larga", "Ana"));
  std::string link = mailer_.LastToken();
  ASSERT_TRUE(accounts_->ConfirmEmail(link));
  auto s = accounts_->Login("ana@example.com", "una clave muy larga", "");
  ASSERT_TRUE(s);
  accounts_.reset();  // close, so the write-ahead log is folded in
  std::string bytes;
  // Reads every file in the directory, so data left beside the main database file is searched too.
  for (const auto& f : std::filesystem::directory_iterator(dir_)) {
    std::ifstream in(f.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bytes += ss.str();
  }
  // Shows that the scan reached real data: the address is stored as it is. Without this, the
  // searches below would also pass on empty input.
  ASSERT_NE(bytes.find("ana@example.com"), std::string::npos);
  for (const std::string& secret : {std::string("una clave muy larga"), s->accessToken, s->refreshToken, link})
    EXPECT_EQ(bytes.find(secret), std::string::npos);
  EXPECT_EQ(std::filesystem::status(dir_ / "cloud.db").permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

}  // namespace
}  // namespace nuvra::cloud
