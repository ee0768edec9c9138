// Accounts of the stand-in cloud service: users with scrypt password hashes,
// sessions with short-lived access tokens and rotating refresh tokens, and
// the one-time links for confirming an address and setting a new password.
// Tokens are random and only their SHA-256 is stored; a refresh token is
// good once, and presenting a used one again ends its session. Answers never
// tell whether an address has an account. Thread-safe.
#pragma once

#include <chrono>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cloud/check_gate.h"
#include "cloud/crypto.h"
#include "cloud/mail.h"
#include "cloud/sqlite.h"
#include "nuvra-shared/base/clock.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/cloudapi/account.h"

namespace nuvra::cloud {

using cloudapi::IssuedSession;
using cloudapi::Registration;
using cloudapi::Time;
using cloudapi::User;

// A request the service turns down: the HTTP status and the error body.
struct Refusal {
  int status = 400;
  std::string code;
  std::string message;
};

template <class T>
using Outcome = std::expected<T, Refusal>;

struct AccountsOptions {
  std::chrono::seconds accessLifetime{std::chrono::minutes(15)};
  std::chrono::seconds refreshLifetime{std::chrono::hours(24 * 30)};
  std::chrono::seconds verifyLinkLifetime{std::chrono::hours(48)};
  std::chrono::seconds resetLinkLifetime{std::chrono::hours(1)};
  ScryptCost cost;
  // Failed logins per address within the window before logins are refused.
  int maxLoginFailures = 10;
  std::chrono::seconds failureWindow{std::chrono::minutes(15)};
  // Password checks (one scrypt each: logins and registrations) within the
  // window, per client address and per account (the address named); past
  // either, refused as too many attempts. There is no count for the whole
  // service: attackers spend only their own clients' and their targets'
  // shares, and the gate below bounds what all of them cost at once.
  int maxChecksPerClient = 60;
  int maxChecksPerAccount = 30;
  std::chrono::seconds checkWindow{std::chrono::minutes(1)};
  // Password hashes computed at once (each holds scrypt's 32 MB); up to
  // maxWaitingChecks more wait for a turn, shared fairly between clients
  // (CheckGate), the rest are refused as too many attempts. The queue has
  // room for more clients than a burst of attackers brings, so a newcomer
  // waits a turn or two instead of being refused; one hash takes about
  // 0.3 s on a busy machine.
  int maxConcurrentChecks = 4;
  int maxWaitingChecks = 32;
  // At most one mail of a kind per address within this time.
  std::chrono::seconds mailInterval{std::chrono::seconds(60)};
  // The address the links in mails point at ("http://127.0.0.1:48740").
  std::string publicURL;
};

inline constexpr size_t kMinPasswordRunes = 12;

class Accounts {
 public:
  static Result<std::unique_ptr<Accounts>> Open(const std::string& dbPath, AccountsOptions options,
                                                const Clock& clock, Mailer& mailer);

  // `client` is the caller's address; empty, only the account's share applies.
  Outcome<Registration> Register(std::string_view email, std::string_view password, std::string_view displayName,
                                 std::string_view client = {});
  Outcome<IssuedSession> Login(std::string_view email, std::string_view password, std::string_view deviceName,
                               std::string_view client = {});
  Outcome<IssuedSession> Refresh(std::string_view refreshToken, std::string_view deviceName);
  Outcome<User> Authenticate(std::string_view accessToken);
  Outcome<void> Logout(std::string_view accessToken);
  // Both answer the same message whether or not the address has an account.
  Outcome<std::string> RequestVerification(std::string_view email);
  Outcome<std::string> RequestPasswordReset(std::string_view email);
  // The links of the mails.
  Outcome<User> ConfirmEmail(std::string_view token);
  Outcome<void> CheckResetLink(std::string_view token);
  // Sets the password, confirms the address and ends every session of the user.
  Outcome<void> ResetPassword(std::string_view token, std::string_view newPassword);

 private:
  Accounts(std::unique_ptr<Database> db, AccountsOptions options, const Clock& clock, Mailer& mailer);
  int64_t Now() const;
  // The user and the stored password hash.
  Result<std::optional<std::pair<User, std::string>>> FindUser(std::string_view column, std::string_view value);
  Result<IssuedSession> IssueTokens(const std::string& sessionId, const User& user);
  Result<std::string> IssueLink(std::string_view kind, const std::string& userId, std::chrono::seconds life);
  void SendMail(std::string_view kind, const User& user, std::string subject, std::string body);
  bool MailAllowed(std::string_view kind, const std::string& email);
  bool LoginBlocked(const std::string& email);
  void RecordLoginFailure(const std::string& email);
  // Takes one password check from the client's and the account's shares;
  // false when either is spent.
  bool TakeCheck(std::string_view client, const std::string& account);
  // Runs `hash` in the client's turn; nothing when the gate turns it away.
  template <class F>
  auto Hashing(std::string_view client, F&& hash) -> std::optional<decltype(hash())>;
  template <class F>
  Status InTransaction(F&& body);

  std::unique_ptr<Database> db_;
  AccountsOptions options_;
  const Clock& clock_;
  Mailer& mailer_;
  std::string dummyHash_;  // compared against for unknown addresses, so timing matches
  std::mutex mu_;          // guards db_, failures_, the checks and lastMail_
  std::map<std::string, std::vector<int64_t>> failures_;
  // Times of the password checks in the window, by client and by account.
  using CheckTimes = std::map<std::string, std::deque<int64_t>, std::less<>>;
  CheckTimes clientChecks_;
  CheckTimes accountChecks_;
  CheckGate hashGate_;
  std::map<std::string, int64_t> lastMail_;
};

// Trimmed and lower-cased; empty when it is not a plausible address.
std::string NormalizeEmail(std::string_view email);

}  // namespace nuvra::cloud
