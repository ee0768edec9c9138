/*
 * Keeps users, sessions and hashed tokens in a SQL database and runs the account flows on them:
 * sign-up, mailed links, login, token rotation, logout and password reset. Public calls take mu_
 * around the database and the in-memory counters, but release it while a password is hashed, so
 * slow hashing does not hold up other requests. Expected refusals travel as a Refusal with an HTTP
 * status; database failures become a generic 500 and a log line. Login and Refresh both issue
 * tokens through IssueTokens, inside a transaction. Deleting a session is what signs a device out,
 * since its tokens go with it.
 */
#include "cloud/accounts.h"

#include <algorithm>

#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::cloud {
namespace {

const log::Logger kLog("cloud");

// Tokens of every kind share one table, told apart by kind; mailed links have no session_id. The
// flows delete a session row and count on the cascade to remove its tokens, which SQLite does just
// when foreign key enforcement is on for the connection. All times are whole Unix seconds.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL,
  status TEXT NOT NULL,
  email_verified INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_name TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  refresh_expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  session_id TEXT REFERENCES sessions(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS tokens_session ON tokens(session_id);
CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id, kind);
)sql";

// Bounds the input handed to the password hash. It counts bytes, while the minimum length counts
// characters.
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxNameRunes = 80;

// The real error goes to the log alone; the caller gets a fixed text that reveals nothing about
// the database.
Refusal Internal(const Error& err) {
  kLog.Printf("internal failure: {}", err.Message());
  return {500, "internal_error", "Nuvra Cloud no pudo completar la solicitud. Inténtalo de nuevo."};
}

// Login gives this same answer for an unknown address and for a wrong password, so the reply does
// not tell which it was.
Refusal BadCredentials() {
  return {401, "invalid_credentials", "El correo o la contraseña no son correctos."};
}
Refusal BadRefresh() {
  return {401, "invalid_refresh_token", "La sesión ya no es válida. Vuelve a iniciar sesión."};
}
Refusal BadAccess() { return {401, "invalid_token", "La sesión caducó. Vuelve a iniciar sesión."}; }
Refusal TooManyAttempts() {
  return {429, "too_many_attempts", "Demasiados intentos. Espera unos minutos e inténtalo de nuevo."};
}
// Unknown, expired and already used links all end here, because a used link's row is deleted and
// looks like one that never existed.
Refusal BadLink() {
  return {400, "invalid_link", "El enlace no es válido o ya caducó. Pide uno nuevo desde Nuvra."};
}

// Returns the refusal, or nothing when the password is acceptable. An "ñ" counts once towards the
// minimum but as two bytes towards the maximum.
std::optional<Refusal> CheckPassword(std::string_view password) {
  if (text::RuneCount(password) < kMinPasswordRunes)
    return Refusal{400, "weak_password", "La contraseña debe tener al menos 12 caracteres."};
  if (password.size() > kMaxPasswordBytes)
    return Refusal{400, "invalid_password", "La contraseña es demasiado larga."};
  return std::nullopt;
}

Time UnixTime(int64_t unixSeconds) { return Time{TimePoint(std::chrono::seconds(unixSeconds))}; }

// Reads by position, so the SELECT in FindUser must keep this column order. The hash in column 7
// stays out of User, which is handed to callers.
User UserFrom(const Statement& st) {
  // Columns: id, email, display_name, role, status, email_verified, created_at, password_hash.
  return User{st.Text(0), st.Text(1), st.Text(2), st.Text(3), st.Text(4), st.Int(5) != 0, UnixTime(st.Int(6))};
}

}  // namespace

// Returns the trimmed, lower-case address, or an empty string when it is not acceptable; callers
// test for empty. Users are stored and looked up in this form, so the UNIQUE column also catches
// addresses that differ in case.
std::string NormalizeEmail(std::string_view email) {
  std::string e = text::ToLower(text::TrimSpace(email));
  if (e.size() > 254 || e.size() < 3) return {};
  size_t at = e.find('@');
  // Needs exactly one @ with something on both sides: "ab@" fails because at + 1 is 3, the full
  // length. This also guarantees the domain is not empty before front() and back() are called on
  // it.
  if (at == std::string::npos || at == 0 || at + 1 >= e.size() || e.find('@', at + 1) != std::string::npos)
    return {};
  std::string_view domain = std::string_view(e).substr(at + 1);
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.') return {};
  // Steps by decoded character, not by byte, so accented letters pass while spaces, control
  // characters and undecodable input are refused. MailAllowed relies on this: a normalized address
  // cannot contain the line feed it uses as a separator.
  for (size_t i = 0; i < e.size();) {
    size_t n = 0;
    char32_t r = text::DecodeRune(e, i, &n);
    if (r == text::kReplacement || r < 0x21 || r == 0x7f || text::IsSpace(r)) return {};
    i += n;
  }
  return e;
}

// The gate is sized from options_, as the parameter has already been moved from. options_ must
// therefore stay declared before hashGate_ in the class.
Accounts::Accounts(std::unique_ptr<Database> db, AccountsOptions options, const Clock& clock, Mailer& mailer)
    : db_(std::move(db)),
      options_(std::move(options)),
      clock_(clock),
      mailer_(mailer),
      hashGate_(options_.maxConcurrentChecks, options_.maxWaitingChecks) {}

Result<std::unique_ptr<Accounts>> Accounts::Open(const std::string& dbPath, AccountsOptions options,
                                                 const Clock& clock, Mailer& mailer) {
  NUVRA_TRY(auto db, Database::Open(dbPath));
  NUVRA_CHECK(db->Exec(kSchema));
  // A hash of a random password that Login checks against when the address is unknown. It uses the
  // same cost as real hashes, so both checks do similar work, and it must be made before options
  // is moved below.
  NUVRA_TRY(std::string dummy, HashPassword(RandomToken(16), options.cost));
  std::unique_ptr<Accounts> out(new Accounts(std::move(db), std::move(options), clock, mailer));
  out->dummyHash_ = std::move(dummy);
  return out;
}

// Whole seconds from the injected clock. Stored expiry times and the in-memory windows use this
// unit, so they can be compared directly.
int64_t Accounts::Now() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
}

// Commits when body returns Ok and rolls back when it returns an error, passing that error on. A
// refusal that must keep its writes therefore returns Ok and reports through a captured variable.
// Callers hold mu_, and calls must not nest, because SQLite refuses a BEGIN inside a transaction.
template <class F>
Status Accounts::InTransaction(F&& body) {
  NUVRA_CHECK(db_->Exec("BEGIN IMMEDIATE"));
  Status st = body();
  if (!st) {
    (void)db_->Exec("ROLLBACK");
    return st;
  }
  NUVRA_CHECK(db_->Exec("COMMIT"));
  return Ok();
}

// Has three outcomes: an error when the query fails, an empty optional when no row matches, or the
// user with the password hash. Callers test the Result first and then the optional inside it.
Result<std::optional<std::pair<User, std::string>>> Accounts::FindUser(std::string_view column,
                                                                       std::string_view value) {
  // `column` is one of two fixed names chosen by this file, never outside text.
  std::string sql = fmt::format(
      "SELECT id, email, display_name, role, status, email_verified, created_at, password_hash FROM users "
      "WHERE {} = ?",
      column == "id" ? "id" : "email");
  NUVRA_TRY(Statement st, db_->Query(sql, {std::string(value)}));
  NUVRA_TRY(bool row, st.Step());
  if (!row) return std::optional<std::pair<User, std::string>>();
  return std::optional(std::pair(UserFrom(st), st.Text(7)));
}

// Makes a new access and refresh pair for a session that must already exist, and moves the
// session's end to the new refresh expiry, so each rotation extends it. The plain tokens leave in
// the return value alone; the table stores their SHA-256. Callers wrap this in a transaction so
// that a failure halfway leaves no half pair.
Result<IssuedSession> Accounts::IssueTokens(const std::string& sessionId, const User& user) {
  int64_t now = Now();
  IssuedSession s;
  s.accessToken = "nca_" + RandomToken();
  s.refreshToken = "ncr_" + RandomToken();
  int64_t accessEnd = now + options_.accessLifetime.count();
  int64_t refreshEnd = now + options_.refreshLifetime.count();
  s.accessExpiresAt = UnixTime(accessEnd);
  s.refreshExpiresAt = UnixTime(refreshEnd);
  s.user = user;
  constexpr std::string_view insert =
      "INSERT INTO tokens (hash, kind, user_id, session_id, expires_at) VALUES (?, ?, ?, ?, ?)";
  NUVRA_CHECK(db_->Run(insert, {Sha256Hex(s.accessToken), std::string("access"), user.id, sessionId, accessEnd}));
  NUVRA_CHECK(db_->Run(insert, {Sha256Hex(s.refreshToken), std::string("refresh"), user.id, sessionId, refreshEnd}));
  NUVRA_CHECK(db_->Run("UPDATE sessions SET refresh_expires_at = ? WHERE id = ?", {refreshEnd, sessionId}));
  return s;
}

// Stores the hash and returns the full link with the plain token, which cannot be read back later.
// Any kind other than "verify" gets the password reset path.
Result<std::string> Accounts::IssueLink(std::string_view kind, const std::string& userId, std::chrono::seconds life) {
  std::string token = "ncl_" + RandomToken();
  NUVRA_CHECK(db_->Run("INSERT INTO tokens (hash, kind, user_id, expires_at) VALUES (?, ?, ?, ?)",
                       {Sha256Hex(token), std::string(kind), userId, Now() + life.count()}));
  std::string path = kind == "verify" ? "/v1/auth/email-verification/confirm" : "/v1/auth/password-reset/confirm";
  return options_.publicURL + path + "?token=" + token;
}

// Asking also records: a true answer starts a new interval for this kind and address, so call it
// last, once a mail is really due. With an interval of 60, a mail at second 100 blocks until 159
// and 160 passes.
bool Accounts::MailAllowed(std::string_view kind, const std::string& email) {
  std::string key = std::string(kind) + "\n" + email;
  int64_t now = Now();
  auto it = lastMail_.find(key);
  if (it != lastMail_.end() && now - it->second < options_.mailInterval.count()) return false;
  // Past 10000 entries, those whose interval has run out are dropped; they no longer block
  // anything, so no limit is lost.
  if (lastMail_.size() > 10000)
    std::erase_if(lastMail_, [&](const auto& e) { return now - e.second >= options_.mailInterval.count(); });
  lastMail_[key] = now;
  return true;
}

// A mail that cannot be sent is logged and the request goes on, so callers report the same result
// either way.
void Accounts::SendMail(std::string_view kind, const User& user, std::string subject, std::string body) {
  if (auto st = mailer_.Send(Mail{std::string(kind), user.email, std::move(subject), std::move(body)}); !st)
    kLog.Printf("mail ({}) not written: {}", kind, st.error().Message());
}

// Drops failures that have left the window before counting. With a window of 900 at second 1000, a
// failure at 100 no longer counts and one at 101 does. Needs mu_, like the other in-memory
// counters.
bool Accounts::LoginBlocked(const std::string& email) {
  auto it = failures_.find(email);
  if (it == failures_.end()) return false;
  int64_t since = Now() - options_.failureWindow.count();
  std::erase_if(it->second, [&](int64_t t) { return t <= since; });
  return static_cast<int>(it->second.size()) >= options_.maxLoginFailures;
}

void Accounts::RecordLoginFailure(const std::string& email) {
  int64_t now = Now();
  if (failures_.size() > 10000) {
    // Addresses tried once and never again must not pile up.
    int64_t since = now - options_.failureWindow.count();
    // Times are appended in order, so back() is the newest; if that one is out of the window, the
    // whole entry is.
    std::erase_if(failures_, [&](const auto& e) { return e.second.empty() || e.second.back() <= since; });
  }
  failures_[email].push_back(now);
}

// Runs hash within the gate's limits on concurrent and waiting work. An empty optional means the
// gate turned the client away; a failure of the hash itself sits in the inner result, so callers
// check both. They call it without holding mu_.
template <class F>
auto Accounts::Hashing(std::string_view client, F&& hash) -> std::optional<decltype(hash())> {
  if (!hashGate_.Enter(client)) return std::nullopt;
  // The destructor gives the place back after the result is built, and also if hash throws.
  struct Done {
    CheckGate& gate;
    std::string_view client;
    ~Done() { gate.Leave(client); }
  } done{hashGate_, client};
  return hash();
}

// Counts one password check against the account and, when given, the client. Both limits are
// tested before either time is stored, so a refused call uses up no share.
bool Accounts::TakeCheck(std::string_view client, const std::string& account) {
  int64_t now = Now();
  int64_t since = now - options_.checkWindow.count();
  // The key's times within the window; nothing past the key's share.
  auto share = [&](CheckTimes& all, std::string_view key, int limit) -> std::deque<int64_t>* {
    // The clean-up must come before the lookup, as it could otherwise erase the entry whose deque
    // is returned.
    if (all.size() > 10000)
      std::erase_if(all, [&](auto& e) { return e.second.empty() || e.second.back() <= since; });
    auto it = all.find(key);
    if (it == all.end()) it = all.emplace(std::string(key), std::deque<int64_t>()).first;
    std::deque<int64_t>& times = it->second;
    while (!times.empty() && times.front() <= since) times.pop_front();
    // With a limit of 3, two times in the window leave room for this one and a third returns null.
    // The pointer stays valid for the push below, because the second call works on a different
    // map.
    return static_cast<int>(times.size()) < limit ? &times : nullptr;
  };
  std::deque<int64_t>* byAccount = share(accountChecks_, account, options_.maxChecksPerAccount);
  if (byAccount == nullptr) return false;
  if (!client.empty()) {
    std::deque<int64_t>* byClient = share(clientChecks_, client, options_.maxChecksPerClient);
    if (byClient == nullptr) return false;
    byClient->push_back(now);
  }
  byAccount->push_back(now);
  return true;
}

Outcome<Registration> Accounts::Register(std::string_view emailIn, std::string_view password,
                                         std::string_view displayNameIn, std::string_view client) {
  std::string email = NormalizeEmail(emailIn);
  if (email.empty()) return std::unexpected(Refusal{400, "invalid_email", "Escribe un correo electrónico válido."});
  if (auto bad = CheckPassword(password)) return std::unexpected(*bad);
  std::string name(text::TrimSpace(displayNameIn));
  if (name.empty()) return std::unexpected(Refusal{400, "invalid_display_name", "Escribe tu nombre visible."});
  if (text::RuneCount(name) > kMaxNameRunes)
    return std::unexpected(Refusal{400, "invalid_display_name", "El nombre visible es demasiado largo."});
  {
    // The lock covers just the counter and is released before the hash, which is the slow step.
    std::lock_guard lock(mu_);
    if (!TakeCheck(client, email)) return std::unexpected(TooManyAttempts());
  }
  // Hashed even for a known address, so the answer takes as long either way.
  auto hashed = Hashing(client, [&] { return HashPassword(password, options_.cost); });
  if (!hashed) return std::unexpected(TooManyAttempts());
  auto& hash = *hashed;
  if (!hash) return std::unexpected(Internal(hash.error()));

  std::lock_guard lock(mu_);
  auto found = FindUser("email", email);
  if (!found) return std::unexpected(Internal(found.error()));
  User user;
  bool sendLink = false;
  if (!*found) {
    user = User{"usr_" + RandomToken(12), email, name, "user", "active", false, UnixTime(Now())};
    auto ins = db_->Run(
        "INSERT INTO users (id, email, display_name, password_hash, role, status, email_verified, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
        {user.id, email, name, *hash, user.role, user.status, Now()});
    if (!ins) return std::unexpected(Internal(ins.error()));
    // Clears any interval left for this address, so a new account's first link is not held back.
    lastMail_.erase("verify\n" + email);
    sendLink = MailAllowed("verify", email);
  } else {
    // The password and name sent for a known address are discarded: the stored account stays as it
    // is. An unconfirmed one can get another link, and a confirmed one gets a notice.
    user = (*found)->first;
    if (!user.emailVerified) {
      sendLink = MailAllowed("verify", email);
    } else if (MailAllowed("exists", email)) {
      SendMail("account-exists", user, "Ya tienes una cuenta de Nuvra",
               fmt::format("Hola {}:\n\nAlguien intentó crear una cuenta de Nuvra con este correo. Si fuiste tú, "
                           "inicia sesión; si olvidaste tu contraseña, pide un enlace de recuperación desde "
                           "Nuvra.\n\nSi no fuiste tú, puedes ignorar este mensaje.",
                           user.displayName));
    }
  }
  if (sendLink) {
    auto link = IssueLink("verify", user.id, options_.verifyLinkLifetime);
    if (!link) return std::unexpected(Internal(link.error()));
    SendMail("verify-email", user, "Confirma tu correo de Nuvra",
             fmt::format("Hola {}:\n\nAbre este enlace para confirmar tu correo y activar tu cuenta de Nuvra:\n\n"
                         "{}\n\nEl enlace caduca en 48 horas. Si no creaste esta cuenta, ignora este mensaje.",
                         user.displayName, *link));
  }
  // The same value is returned for new, unconfirmed and confirmed addresses, so the reply does not
  // show whether an account existed. The difference goes by mail to the owner of the address.
  return Registration{email, true, ""};
}

Outcome<IssuedSession> Accounts::Login(std::string_view emailIn, std::string_view password,
                                       std::string_view deviceName, std::string_view client) {
  std::string email = NormalizeEmail(emailIn);
  std::optional<std::pair<User, std::string>> found;
  {
    std::lock_guard lock(mu_);
    if (LoginBlocked(email) || !TakeCheck(client, email)) return std::unexpected(TooManyAttempts());
    // Counted as failed until the password matches, under the same lock as
    // the check: guesses made at once cannot all pass the limit together.
    RecordLoginFailure(email);
    if (!email.empty()) {
      auto r = FindUser("email", email);
      if (!r) return std::unexpected(Internal(r.error()));
      found = std::move(*r);
    }
  }
  // Runs without mu_. An unknown address is checked against the dummy hash, so it costs about as
  // much as a wrong password.
  auto match = Hashing(client, [&] { return VerifyPassword(password, found ? found->second : dummyHash_); });
  if (!match) return std::unexpected(TooManyAttempts());
  std::lock_guard lock(mu_);
  // found is tested as well as the match, since a match against the dummy hash must never sign
  // anyone in.
  if (!*match || !found) return std::unexpected(BadCredentials());
  // The right password clears the failures, including the one recorded above for this attempt. The
  // status and confirmation refusals come after it, so just someone who knows the password sees
  // them.
  failures_.erase(email);
  const User& user = found->first;
  if (user.status != "active")
    return std::unexpected(Refusal{403, "account_disabled", "Esta cuenta de Nuvra está desactivada."});
  if (!user.emailVerified)
    return std::unexpected(Refusal{403, "email_not_verified",
                                   "Confirma tu correo antes de iniciar sesión. Abre el enlace que te enviamos o "
                                   "pide uno nuevo."});
  Result<IssuedSession> issued;
  auto st = InTransaction([&]() -> Status {
    int64_t now = Now();
    // Expired rows are cleared at each login. This must precede the insert: the new session starts
    // with refresh_expires_at equal to now, so the same DELETE would remove it. IssueTokens then
    // sets the real end.
    NUVRA_CHECK(db_->Run("DELETE FROM sessions WHERE refresh_expires_at <= ?", {now}));
    NUVRA_CHECK(db_->Run("DELETE FROM tokens WHERE expires_at <= ?", {now}));
    std::string sessionId = "ses_" + RandomToken(12);
    NUVRA_CHECK(db_->Run(
        "INSERT INTO sessions (id, user_id, device_name, created_at, refresh_expires_at) VALUES (?, ?, ?, ?, ?)",
        {sessionId, user.id, std::string(text::CutBytes(deviceName, 200)), now, now}));
    issued = IssueTokens(sessionId, user);
    if (!issued) return Fail(issued.error());
    return Ok();
  });
  if (!st) return std::unexpected(Internal(st.error()));
  return std::move(*issued);
}

// Trades a refresh token for a new pair, once. The old row stays, marked as used, so that a second
// showing can be recognized.
Outcome<IssuedSession> Accounts::Refresh(std::string_view refreshToken, std::string_view deviceName) {
  if (text::IsBlank(refreshToken)) return std::unexpected(BadRefresh());
  std::lock_guard lock(mu_);
  std::optional<Refusal> refusal;
  Result<IssuedSession> issued;
  auto st = InTransaction([&]() -> Status {
    NUVRA_TRY(Statement q, db_->Query("SELECT user_id, session_id, expires_at, used FROM tokens "
                                      "WHERE hash = ? AND kind = 'refresh'",
                                      {Sha256Hex(refreshToken)}));
    NUVRA_TRY(bool row, q.Step());
    if (!row) {
      refusal = BadRefresh();
      return Ok();
    }
    std::string userId = q.Text(0), sessionId = q.Text(1);
    int64_t expires = q.Int(2);
    bool used = q.Int(3) != 0;
    // Tested before the expiry, so a used token ends its session even after its own time has run
    // out.
    if (used) {
      // A rotated token came back: someone holds a copy. End the session.
      NUVRA_CHECK(db_->Run("DELETE FROM sessions WHERE id = ?", {sessionId}));
      kLog.Printf("a used refresh token was presented again; its session was ended");
      // Ok, not an error, so that the transaction commits and the session deletion holds; the
      // refusal reaches the caller through the captured variable.
      refusal = BadRefresh();
      return Ok();
    }
    if (expires <= Now()) {
      refusal = BadRefresh();
      return Ok();
    }
    NUVRA_TRY(auto found, FindUser("id", userId));
    if (!found || found->first.status != "active") {
      refusal = BadRefresh();
      return Ok();
    }
    NUVRA_CHECK(db_->Run("UPDATE tokens SET used = 1 WHERE hash = ?", {Sha256Hex(refreshToken)}));
    // Earlier access tokens stop working at once, before their expiry, which leaves one valid
    // access token per session.
    NUVRA_CHECK(db_->Run("DELETE FROM tokens WHERE session_id = ? AND kind = 'access'", {sessionId}));
    if (!text::IsBlank(deviceName))
      NUVRA_CHECK(db_->Run("UPDATE sessions SET device_name = ? WHERE id = ?",
                           {std::string(text::CutBytes(deviceName, 200)), sessionId}));
    issued = IssueTokens(sessionId, found->first);
    if (!issued) return Fail(issued.error());
    return Ok();
  });
  if (!st) return std::unexpected(Internal(st.error()));
  if (refusal) return std::unexpected(*refusal);
  return std::move(*issued);
}

// Looks the user up on each call, so disabling an account takes effect on the next request, even
// with an unexpired token. A token is already refused in the very second it expires.
Outcome<User> Accounts::Authenticate(std::string_view accessToken) {
  if (text::IsBlank(accessToken)) return std::unexpected(BadAccess());
  std::lock_guard lock(mu_);
  auto q = db_->Query("SELECT user_id, expires_at FROM tokens WHERE hash = ? AND kind = 'access'",
                      {Sha256Hex(accessToken)});
  if (!q) return std::unexpected(Internal(q.error()));
  auto row = q->Step();
  if (!row) return std::unexpected(Internal(row.error()));
  if (!*row || q->Int(1) <= Now()) return std::unexpected(BadAccess());
  auto found = FindUser("id", q->Text(0));
  if (!found) return std::unexpected(Internal(found.error()));
  if (!*found || (*found)->first.status != "active") return std::unexpected(BadAccess());
  return (*found)->first;
}

Outcome<void> Accounts::Logout(std::string_view accessToken) {
  if (text::IsBlank(accessToken)) return std::unexpected(BadAccess());
  std::lock_guard lock(mu_);
  // An expired access token still names its session: signing out must end it.
  auto q = db_->Query("SELECT session_id FROM tokens WHERE hash = ? AND kind = 'access'", {Sha256Hex(accessToken)});
  if (!q) return std::unexpected(Internal(q.error()));
  auto row = q->Step();
  if (!row) return std::unexpected(Internal(row.error()));
  if (!*row) return std::unexpected(BadAccess());
  // One DELETE signs the device out: the cascade removes the access token shown here and the
  // session's refresh tokens.
  if (auto del = db_->Run("DELETE FROM sessions WHERE id = ?", {q->Text(0)}); !del)
    return std::unexpected(Internal(del.error()));
  return {};
}

Outcome<std::string> Accounts::RequestVerification(std::string_view emailIn) {
  std::string email = NormalizeEmail(emailIn);
  if (email.empty()) return std::unexpected(Refusal{400, "invalid_email", "Escribe un correo electrónico válido."});
  std::lock_guard lock(mu_);
  auto found = FindUser("email", email);
  if (!found) return std::unexpected(Internal(found.error()));
  // MailAllowed stands last because it records the mail; an unknown or confirmed address must not
  // start an interval.
  if (*found && !(*found)->first.emailVerified && MailAllowed("verify", email)) {
    const User& user = (*found)->first;
    auto link = IssueLink("verify", user.id, options_.verifyLinkLifetime);
    if (!link) return std::unexpected(Internal(link.error()));
    SendMail("verify-email", user, "Confirma tu correo de Nuvra",
             fmt::format("Hola {}:\n\nAbre este enlace para confirmar tu correo y activar tu cuenta de Nuvra:\n\n"
                         "{}\n\nEl enlace caduca en 48 horas. Si no pediste este correo, ignóralo.",
                         user.displayName, *link));
  }
  // The text is the same whether or not a link went out, so it does not disclose which addresses
  // have accounts.
  return std::string("Si la cuenta existe y falta confirmarla, te enviamos un nuevo enlace de verificación.");
}

Outcome<std::string> Accounts::RequestPasswordReset(std::string_view emailIn) {
  std::string email = NormalizeEmail(emailIn);
  if (email.empty()) return std::unexpected(Refusal{400, "invalid_email", "Escribe un correo electrónico válido."});
  std::lock_guard lock(mu_);
  auto found = FindUser("email", email);
  if (!found) return std::unexpected(Internal(found.error()));
  // An unconfirmed address may ask too, since using the link also confirms it. Disabled accounts
  // get no mail but the same reply.
  if (*found && (*found)->first.status == "active" && MailAllowed("reset", email)) {
    const User& user = (*found)->first;
    auto link = IssueLink("reset", user.id, options_.resetLinkLifetime);
    if (!link) return std::unexpected(Internal(link.error()));
    SendMail("reset-password", user, "Crea una nueva contraseña de Nuvra",
             fmt::format("Hola {}:\n\nAbre este enlace para crear una nueva contraseña de Nuvra:\n\n{}\n\n"
                         "El enlace caduca en una hora y sirve una sola vez. Si no lo pediste, ignora este mensaje: "
                         "tu contraseña no cambia.",
                         user.displayName, *link));
  }
  return std::string("Si existe una cuenta con ese correo, te enviamos un enlace para crear una nueva contraseña.");
}

// Marks the address as confirmed and uses up the link, in one transaction.
Outcome<User> Accounts::ConfirmEmail(std::string_view token) {
  std::lock_guard lock(mu_);
  std::optional<Refusal> refusal;
  User user;
  auto st = InTransaction([&]() -> Status {
    NUVRA_TRY(Statement q, db_->Query("SELECT user_id, expires_at FROM tokens WHERE hash = ? AND kind = 'verify'",
                                      {Sha256Hex(token)}));
    NUVRA_TRY(bool row, q.Step());
    if (!row || q.Int(1) <= Now()) {
      refusal = BadLink();
      return Ok();
    }
    std::string userId = q.Text(0);
    NUVRA_CHECK(db_->Run("UPDATE users SET email_verified = 1 WHERE id = ?", {userId}));
    // Removes all pending confirmation links of the user, so older mails stop working and a second
    // click gets the bad link refusal.
    NUVRA_CHECK(db_->Run("DELETE FROM tokens WHERE user_id = ? AND kind = 'verify'", {userId}));
    // Read after the update, so the returned user already shows the address as confirmed.
    NUVRA_TRY(auto found, FindUser("id", userId));
    if (!found) return Fail(Error("user vanished"));
    user = found->first;
    return Ok();
  });
  if (!st) return std::unexpected(Internal(st.error()));
  if (refusal) return std::unexpected(*refusal);
  return user;
}

// Only looks: the link is not used up, so a form can test it before the new password is sent. It
// takes mu_ itself, so ResetPassword calls it before locking.
Outcome<void> Accounts::CheckResetLink(std::string_view token) {
  std::lock_guard lock(mu_);
  auto q = db_->Query("SELECT expires_at FROM tokens WHERE hash = ? AND kind = 'reset'", {Sha256Hex(token)});
  if (!q) return std::unexpected(Internal(q.error()));
  auto row = q->Step();
  if (!row) return std::unexpected(Internal(row.error()));
  if (!*row || q->Int(0) <= Now()) return std::unexpected(BadLink());
  return {};
}

Outcome<void> Accounts::ResetPassword(std::string_view token, std::string_view newPassword) {
  if (auto bad = CheckPassword(newPassword)) return std::unexpected(*bad);
  // Turns away dead links before paying for a hash.
  if (auto ok = CheckResetLink(token); !ok) return ok;
  auto hashed = Hashing({}, [&] { return HashPassword(newPassword, options_.cost); });
  if (!hashed) return std::unexpected(TooManyAttempts());
  auto& hash = *hashed;
  if (!hash) return std::unexpected(Internal(hash.error()));
  std::lock_guard lock(mu_);
  std::optional<Refusal> refusal;
  auto st = InTransaction([&]() -> Status {
    // Checked again: another submit of the same link may have won meanwhile.
    NUVRA_TRY(Statement q, db_->Query("SELECT user_id, expires_at FROM tokens WHERE hash = ? AND kind = 'reset'",
                                      {Sha256Hex(token)}));
    NUVRA_TRY(bool row, q.Step());
    if (!row || q.Int(1) <= Now()) {
      refusal = BadLink();
      return Ok();
    }
    std::string userId = q.Text(0);
    // The link was mailed to this address, so using it proves control of the mailbox and confirms
    // it too.
    NUVRA_CHECK(db_->Run("UPDATE users SET password_hash = ?, email_verified = 1 WHERE id = ?", {*hash, userId}));
    // In the same transaction as the new hash: the link is used up exactly when the password
    // changes, and other pending reset links go with it.
    NUVRA_CHECK(db_->Run("DELETE FROM tokens WHERE user_id = ? AND kind IN ('reset', 'verify')", {userId}));
    // Signs out all devices, so whoever was signed in with the old password has to log in again.
    NUVRA_CHECK(db_->Run("DELETE FROM sessions WHERE user_id = ?", {userId}));
    return Ok();
  });
  if (!st) return std::unexpected(Internal(st.error()));
  if (refusal) return std::unexpected(*refusal);
  kLog.Printf("password changed through a reset link; every session of the account ended");
  return {};
}

}  // namespace nuvra::cloud
