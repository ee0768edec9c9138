/*
 * Runs a real Server on a loopback port and checks its HTTP answers, the mails it writes and the
 * lines it logs. The fixture gives a test its own temporary data folder; StartServer binds a free
 * port and points client_ at it, so it has to come before the helpers that post requests or look
 * for mail. Account tests take the link out of the outbox file and send it back to the server, as
 * a reader of the mail would. Checks on timing, bursts and client addresses use raw sockets, which
 * let the test choose the bytes, the source address and the moment of closing. Writer tests place
 * a scripted model service behind the server.
 */
#include "cloud/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>

#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/testing/temp_dir.h"

namespace nuvra::cloud {
namespace {

namespace stdfs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parent folders are made first, so a test can write below "runtime/" or "releases/" directly. The
// temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the next request can read it.
void WriteFile(const stdfs::path& p, std::string_view text) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A failed request is parsed as empty text, and text that does not parse becomes a null value. The
// result does not tell these cases apart, so tests assert on the Result itself first where the
// difference matters.
json::Value Body(const httplib::Result& r) {
  auto v = json::Parse(r ? r->body : "");
  return v ? *v : json::Value();
}

// A clock whose every reading is later than the one before by more than
// any time limit: whatever has to be waited for is already too late.
class LeapingClock : public Clock {
 public:
  // Successive readings are 1 h, 2 h, 3 h and so on, so two readings are at least an hour apart,
  // far beyond the default requestReadTimeout of 2 s.
  TimePoint Now() const override { return TimePoint(std::chrono::hours(++hours_)); }

 private:
  // Mutable because Now is const; atomic because threads of the server may read the clock at the
  // same time, and each reading must be a new one.
  mutable std::atomic<int64_t> hours_{0};
};

// A loopback connection to `port` from `source` (any 127.x.y.z address);
// -1 when it cannot be made. A non-blocking one may still be connecting.
int Connect(int port, const char* source = "127.0.0.1", bool nonblocking = false) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  // The port is left at zero so that the system picks a free one; only the source address is fixed
  // by the bind below.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EINPROGRESS is the usual result of a non-blocking connect: the handshake goes on in the
  // background and the caller polls for its end. For any other failure the descriptor is closed
  // here, so the caller owns one only when the result is not -1.
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && !(nonblocking && errno == EINPROGRESS))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes the connection; nullopt
// when it is still open after `wait` (only a failing run waits that long).
std::optional<std::string> ReadToClose(int fd, std::chrono::seconds wait = std::chrono::seconds(20)) {
  // The limit applies to each recv, not to the whole read: bytes that arrive start it afresh. When
  // it passes, recv fails with EAGAIN and the loop ends in nullopt.
  timeval tv{.tv_sec = static_cast<time_t>(wait.count()), .tv_usec = 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string got;
  char buffer[4096];
  while (true) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno == ECONNRESET) {
      // A reset counts as a close. TCP sends one instead of a normal end when a socket is closed
      // with unread bytes still in it, which can happen to a request cut in the middle.
      return got;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

// The status of the answer to one POST of `body` from `source`; 0 when none.
int PostFrom(int port, const char* source, const std::string& path, const json::Value& body) {
  int fd = Connect(port, source);
  if (fd < 0) return 0;
  std::string text = body.dump();
  // "Connection: close" asks the server to end the connection after its answer, which is what
  // ReadToClose waits for. On a kept-alive connection it would first sit through the idle wait.
  std::string request = fmt::format(
      "POST {} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      path, text.size(), text);
  int status = 0;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    auto answer = ReadToClose(fd);
    // "HTTP/1.1 " is 9 characters long, so the status starts at offset 9: "HTTP/1.1 429 Too..."
    // gives 429, as atoi stops at the space.
    if (answer && answer->starts_with("HTTP/1.1 ")) status = std::atoi(answer->c_str() + 9);
  }
  close(fd);
  return status;
}

// GoogleTest builds a new fixture object for each test, so accounts, mails and captured log lines
// do not carry over from one test to the next.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before a server exists, so that its first lines are captured too. The sink may be
    // called from server threads, hence the lock.
    previous_ = log::SetSink([this](std::string_view line) {
      std::lock_guard lock(logMu_);
      logs_ += line;
    });
  }
  void TearDown() override {
    // The order matters: the sink writes into this object, so the server is stopped and destroyed
    // before the old sink returns. server_ is null when a test never called StartServer.
    if (server_) server_->Stop();
    server_.reset();
    log::SetSink(previous_);
  }
  void StartServer(WriterSettings writer = {}, const std::function<void(ServerOptions&)>& adjust = {}) {
    ServerOptions o;
    o.dataDir = dir_.string();
    o.accounts.cost = {1 << 10, 8, 1};
    o.writer = writer;
    // Runs after the defaults are set, so a test can override any of them.
    if (adjust) adjust(o);
    // clock_ is read at this point, so a test that swaps the clock does it before calling
    // StartServer.
    auto s = Server::Create(o, *clock_);
    ASSERT_TRUE(s) << s.error().Message();
    server_ = std::move(*s);
    server_->Start();
    // Made last because the port is known only once Create has bound it.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
  }
  httplib::Result Post(const std::string& path, const json::Value& body, const std::string& token = "") {
    httplib::Headers h;
    // An empty token sends no Authorization header at all, rather than an empty one.
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return client_->Post(path, h, body.dump(), "application/json");
  }
  // The link in the newest outbox mail, as a path on the server.
  std::string LatestLinkPath() {
    stdfs::path newest;
    // Directory order is unspecified, so the whole folder is scanned for the latest write time.
    for (const auto& f : stdfs::directory_iterator(server_->OutboxFolder()))
      if (newest.empty() || stdfs::last_write_time(f) >= stdfs::last_write_time(newest)) newest = f.path();
    std::string mail = ReadAll(newest);
    size_t at = mail.find(server_->URL());
    if (at == std::string::npos) return {};
    size_t end = mail.find('\n', at);
    return mail.substr(at + server_->URL().size(), end - at - server_->URL().size());
  }
  // Registers, confirms through the mailed link and logs in; the session.
  json::Value SignedIn(const std::string& email, const std::string& password) {
    // The order is fixed: login is refused until the link has been opened, and the link must be
    // fetched while this registration's mail is still the newest. The first two answers are not
    // checked here, so a failure shows up as a missing session in the caller.
    Post("/v1/auth/register", {{"clientType", "desktop"},
                               {"email", email},
                               {"password", password},
                               {"displayName", "Ana"},
                               {"deviceName", "equipo"}});
    client_->Get(LatestLinkPath());
    auto r = Post("/v1/auth/login",
                  {{"clientType", "desktop"}, {"email", email}, {"password", password}, {"deviceName", "equipo"}});
    return Body(r)["session"];
  }
  std::string Logs() {
    // Returns a copy made under the lock, since server threads may still be appending while the
    // test searches the text.
    std::lock_guard lock(logMu_);
    return logs_;
  }

  nuvra::testing::TempDir tmp_;
  // Initialised from tmp_, so it has to stay declared after it.
  const stdfs::path dir_{tmp_.path()};
  // A pointer rather than a reference, so that a test can replace the clock.
  const Clock* clock_ = &SystemClock();
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
  log::Sink previous_;
  std::mutex logMu_;
  std::string logs_;
};

TEST_F(ServerTest, AccountFlowOverHttp) {
  StartServer();
  auto reg = Post("/v1/auth/register", {{"clientType", "desktop"},
                                        {"email", "Ana@Example.com"},
                                        {"password", "una clave muy larga"},
                                        {"displayName", "Ana"},
                                        {"deviceName", "equipo"}});
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->status, 201);
  auto body = Body(reg);
  // The address comes back in lower case, and the logins below use that form.
  EXPECT_EQ(body["registration"]["email"], "ana@example.com");
  EXPECT_EQ(body["registration"]["verificationRequired"], true);
  EXPECT_FALSE(body["message"].get<std::string>().empty());

  std::string link = LatestLinkPath();
  ASSERT_TRUE(link.starts_with("/v1/auth/email-verification/confirm?token=")) << link;
  // The password is right here; the unconfirmed address alone is what turns the login into a 403.
  auto early = Post("/v1/auth/login", {{"clientType", "desktop"},
                                       {"email", "ana@example.com"},
                                       {"password", "una clave muy larga"},
                                       {"deviceName", "equipo"}});
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 403);
  EXPECT_EQ(Body(early)["error"]["code"], "email_not_verified");

  auto page = client_->Get(link);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Correo confirmado"), std::string::npos);
  // The address of this page contains the token. The header keeps a browser from passing that
  // address on in Referer when it leaves the page.
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");

  auto login = Post("/v1/auth/login", {{"clientType", "desktop"},
                                       {"email", "ana@example.com"},
                                       {"password", "una clave muy larga"},
                                       {"deviceName", "equipo"}});
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200) << login->body;
  auto session = Body(login)["session"];
  // Tokens and expiry times differ between runs, so only their presence is checked.
  for (const char* key : {"accessToken", "refreshToken", "accessExpiresAt", "refreshExpiresAt"})
    EXPECT_TRUE(session[key].is_string() && !session[key].get<std::string>().empty()) << key;
  EXPECT_EQ(session["user"]["email"], "ana@example.com");
  EXPECT_EQ(session["user"]["emailVerified"], true);
  std::string access = session["accessToken"], refresh = session["refreshToken"];

  auto me = client_->Get("/v1/me", {{"Authorization", "Bearer " + access}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  EXPECT_EQ(Body(me)["user"]["id"], session["user"]["id"]);

  auto renewed = Post("/v1/auth/refresh", {{"clientType", "desktop"}, {"refreshToken", refresh}, {"deviceName", "e"}});
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->status, 200);
  std::string access2 = Body(renewed)["session"]["accessToken"];
  // A refresh token works once: the same value that has just been answered with 200 now gets 401.
  auto replay = Post("/v1/auth/refresh", {{"clientType", "desktop"}, {"refreshToken", refresh}, {"deviceName", "e"}});
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 401);
  EXPECT_EQ(Body(replay)["error"]["code"], "invalid_refresh_token");

  // A second account keeps the logout check independent of what the refresh and its replay did to
  // the first session.
  auto fresh = SignedIn("beto@example.com", "otra clave bastante larga");
  std::string access3 = fresh["accessToken"];
  auto out = Post("/v1/auth/logout", json::Value::object(), access3);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->status, 200);
  auto gone = client_->Get("/v1/me", {{"Authorization", "Bearer " + access3}});
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 401);

  // No secret reaches a log line.
  std::string logs = Logs();
  // These two lines prove that the log was captured. Without them the searches for secrets below
  // would also pass on an empty log.
  EXPECT_NE(logs.find("POST /v1/auth/login 200"), std::string::npos);
  EXPECT_NE(logs.find("mail (verify-email) written to"), std::string::npos);
  // The last entry is the token of the confirmation mail: everything after the first '=' of its
  // link.
  for (const std::string& secret : {std::string("una clave muy larga"), std::string("otra clave bastante larga"),
                                    access, refresh, access2, access3, link.substr(link.find('=') + 1)})
    EXPECT_EQ(logs.find(secret), std::string::npos);
}

TEST_F(ServerTest, ErrorAnswersHaveOneForm) {
  StartServer();
  // The second row is valid JSON with a field of the wrong type, and gets the same code as text
  // that does not parse. The writer row has neither a token nor a configured service and expects
  // 401, so the token is judged before the service is.
  struct Case {
    std::string method, path, body;
    int status;
    std::string code;
  } cases[] = {
      {"POST", "/v1/auth/login", "not json", 400, "invalid_json"},
      {"POST", "/v1/auth/login", R"({"email": 5})", 400, "invalid_json"},
      {"POST", "/v1/auth/login", R"({"clientType":"web","email":"a@b.co","password":"x"})", 400, "unsupported_client"},
      {"POST", "/v1/auth/login", R"({"clientType":"desktop","email":"a@b.co","password":"x"})", 401,
       "invalid_credentials"},
      {"GET", "/v1/me", "", 401, "invalid_token"},
      {"POST", "/v1/writer/generate", "{}", 401, "invalid_token"},
      {"GET", "/v1/nothing", "", 404, "not_found"},
      {"POST", "/v1/auth/password-reset/request", R"({"email":"x"})", 400, "invalid_email"},
  };
  for (const auto& c : cases) {
    auto r = c.method == "GET" ? client_->Get(c.path) : client_->Post(c.path, c.body, "application/json");
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body;
    auto b = Body(r);
    EXPECT_EQ(b["error"]["code"], c.code) << c.path << " " << c.body;
    EXPECT_TRUE(b["error"]["message"].is_string() && !b["error"]["message"].get<std::string>().empty());
  }
}

// Connections that never finish their request hold a worker only for a
// short while, and there are more workers than such clients: a normal
// request is still answered.
TEST_F(ServerTest, SlowConnectionsDoNotStarveTheRest) {
  // Eight slow connections meet four workers, so the normal request gets through only if workers
  // are released from the slow ones.
  constexpr size_t kWorkers = 4;
  StartServer({}, [](ServerOptions& o) {
    o.workers = kWorkers;
    // Both waits are lowered so that workers come free well within the 30 seconds the client
    // allows.
    o.readTimeout = std::chrono::milliseconds(100);
    o.keepAliveTimeout = std::chrono::seconds(1);
  });
  std::vector<int> slow;
  for (size_t i = 0; i < 2 * kWorkers; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server_->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Half say nothing, half stop inside their request line.
    if (i % 2 == 1) {
      // The text is 22 characters long and has no line end, so the server has to go on waiting for
      // the rest of the line.
      ASSERT_GT(write(fd, "POST /v1/auth/login HT", 22), 0);
    }
    slow.push_back(fd);
  }
  // Only a failing run waits this long.
  client_->set_read_timeout(std::chrono::seconds(30));
  auto r = client_->Get("/v1/models");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The slow connections stay open until the answer has arrived; closing them earlier would free
  // the workers and prove nothing.
  for (int fd : slow) close(fd);
}

// A client that sends its request a byte now and then holds a worker only
// for the time one request may take to read, however short its gaps. The
// clock leaps past that time at every reading, so each connection is cut
// the first time it has to be waited for.
TEST_F(ServerTest, SlowRequestsAreCutAtTheirDeadline) {
  LeapingClock leaping;
  clock_ = &leaping;
  StartServer({}, [](ServerOptions& o) {
    // Both waits below are longer than the 20 seconds of ReadToClose, so a close seen in time
    // comes from the limit on the whole request, which keeps its default here.
    o.workers = 2;
    o.readTimeout = std::chrono::seconds(60);
    o.keepAliveTimeout = std::chrono::seconds(30);
  });
  // Each case stops at a different stage of reading. The last one announces 100 body bytes and
  // sends 8.
  struct Case {
    std::string name, sent;
  } cases[] = {
      {"inside the request line", "POST /v1/auth/login HT"},
      {"inside the headers", "POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le"},
      {"inside the body",
       "POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       "Content-Length: 100\r\n\r\n{\"email\""},
  };
  for (const auto& c : cases) {
    int fd = Connect(server_->Port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
    auto answer = ReadToClose(fd);
    close(fd);
    ASSERT_TRUE(answer.has_value()) << c.name << ": still open";
    // An error answer and a close without any answer are both accepted; only a success would be
    // wrong.
    EXPECT_EQ(answer->find("HTTP/1.1 200"), std::string::npos) << c.name;
  }
  // A request that arrives whole is read without waiting.
  auto r = client_->Get("/v1/models");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// A burst of clients waits to be accepted, however many workers are busy:
// none is turned away while the server has not yet taken a connection.
TEST_F(ServerTest, ABurstOfClientsWaitsToBeAccepted) {
  constexpr int kClients = 200;
  ServerOptions o;
  o.dataDir = dir_.string();
  o.accounts.cost = {1 << 10, 8, 1};
  // Neither Run nor Start is called, so nothing accepts these connections: the system completes
  // the handshakes and queues them. The listen backlog must therefore hold all 200, within the
  // system's own limit (somaxconn on Linux). The server is a local, so TearDown has nothing to
  // stop.
  auto s = Server::Create(o);  // bound, not serving
  ASSERT_TRUE(s) << s.error().Message();
  std::vector<pollfd> clients;
  for (int i = 0; i < kClients; ++i) {
    // Non-blocking, so that all the clients are started before the test waits for any of them.
    int fd = Connect((*s)->Port(), "127.0.0.1", true);
    ASSERT_GE(fd, 0);
    clients.push_back({.fd = fd, .events = POLLOUT, .revents = 0});
  }
  // Every handshake completes at once; only a failing run waits this long.
  int connected = 0;
  // One deadline shared by all clients, not ten seconds for each. Once it has passed, each
  // remaining client still gets a single poll of 50 ms.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto& c : clients) {
    while (poll(&c, 1, 50) == 0 && std::chrono::steady_clock::now() < until) {
    }
    // Writable only means that the attempt has ended, well or badly; SO_ERROR tells which, with 0
    // for a made connection. Starting from -1 keeps an unread value from looking like success.
    int err = -1;
    socklen_t len = sizeof err;
    if ((c.revents & POLLOUT) && getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ++connected;
    close(c.fd);
  }
  EXPECT_EQ(connected, kClients);
}

// A client is its address: each has its own share of password checks.
TEST_F(ServerTest, PasswordChecksAreSharedPerClientAddress) {
  StartServer({}, [](ServerOptions& o) { o.accounts.maxChecksPerClient = 2; });
  struct Step {
    const char* client;
    int status;
  } steps[] = {{"127.0.0.2", 401}, {"127.0.0.2", 401}, {"127.0.0.2", 429}, {"127.0.0.3", 401}, {"127.0.0.3", 401}};
  // Each step uses a new address, u1 to u5, so the 429 cannot come from a limit counted per
  // account.
  int n = 0;
  for (const auto& step : steps) {
    json::Value body = {{"clientType", "desktop"},
                        {"email", fmt::format("u{}@example.com", ++n)},
                        {"password", "clave equivocada!"}};
    EXPECT_EQ(PostFrom(server_->Port(), step.client, "/v1/auth/login", body), step.status)
        << "step " << n << " from " << step.client;
  }
}

TEST_F(ServerTest, PasswordResetThroughTheMailedForm) {
  StartServer();
  // This session is kept to show at the end that the reset has revoked it.
  auto session = SignedIn("ana@example.com", "una clave muy larga");
  auto ask = Post("/v1/auth/password-reset/request", {{"email", "ana@example.com"}});
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->status, 200);
  std::string link = LatestLinkPath();
  // The prefix also proves that the newest mail is the reset one and not the earlier confirmation.
  ASSERT_TRUE(link.starts_with("/v1/auth/password-reset/confirm?token=")) << link;
  std::string token = link.substr(link.find('=') + 1);

  auto form = client_->Get(link);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  // The form carries the token in a field, which is how it returns with the new password in the
  // POST below.
  EXPECT_NE(form->body.find("name=\"token\" value=\"" + token + "\""), std::string::npos);

  // Two different passwords must not use up the token: the next POST succeeds with the same one.
  auto mismatch = client_->Post("/v1/auth/password-reset/confirm",
                                httplib::Params{{"token", token}, {"password", "la nueva clave larga"},
                                                {"confirm", "otra cosa distinta"}});
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->status, 400);
  EXPECT_NE(mismatch->body.find("no coinciden"), std::string::npos);

  auto done = client_->Post("/v1/auth/password-reset/confirm",
                            httplib::Params{{"token", token}, {"password", "la nueva clave larga"},
                                            {"confirm", "la nueva clave larga"}});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("Contraseña actualizada"), std::string::npos);

  // The successful change has spent the token, so the link no longer opens the form.
  auto reused = client_->Get(link);
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->status, 400);
  // Changing the password also ends sessions opened before it, so their refresh tokens stop
  // working.
  auto oldSession = Post("/v1/auth/refresh",
                         {{"clientType", "desktop"}, {"refreshToken", session["refreshToken"]}, {"deviceName", ""}});
  ASSERT_TRUE(oldSession);
  EXPECT_EQ(oldSession->status, 401);
  auto login = Post("/v1/auth/login", {{"clientType", "desktop"},
                                       {"email", "ana@example.com"},
                                       {"password", "la nueva clave larga"},
                                       {"deviceName", ""}});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
}

TEST_F(ServerTest, ManifestsFromTheDataFolderOrEmpty) {
  StartServer();
  auto models = client_->Get("/v1/models");
  ASSERT_TRUE(models);
  EXPECT_EQ(models->status, 200);
  // With no models.json and no writer configured the list is empty, and the answer is still a 200.
  EXPECT_EQ(Body(models), json::Value::parse(R"({"models":[]})"));

  auto runtime = client_->Get("/v1/runtime/llama.cpp?os=linux&arch=amd64");
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->status, 404);
  EXPECT_EQ(Body(runtime)["error"]["code"], "runtime_unavailable");
  EXPECT_EQ(Body(runtime)["error"]["message"], "El motor local no se ofrece para esta plataforma (linux/amd64).");
  // "%2F" decodes to a slash, so os becomes "../../etc", which would lead out of the data folder
  // if it were used in a file name. The 400, unlike the 404 above, shows that the value itself is
  // refused.
  auto sneaky = client_->Get("/v1/runtime/llama.cpp?os=..%2F..%2Fetc&arch=amd64");
  ASSERT_TRUE(sneaky);
  EXPECT_EQ(sneaky->status, 400);

  // With no release file the caller's own version is returned without artifacts, so there is
  // nothing to update to. The channel comes back in lower case: "Beta" becomes "beta".
  auto latest = client_->Get("/v1/desktop/updates/latest?platform=linux&arch=amd64&version=1.2.4&channel=Beta");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->status, 200);
  EXPECT_EQ(Body(latest),
            json::Value::parse(R"({"schemaVersion":1,"version":"1.2.4","channel":"beta","artifacts":[]})"));

  // The files are written while the server is running, and the requests below must see them
  // without a restart.
  WriteFile(dir_ / "models.json", R"({"models":[{"id":"nuvra-lite-v1","name":"Nuvra Lite","available":true}]})");
  WriteFile(dir_ / "runtime/llama.cpp-linux-amd64.json",
            R"({"version":"b1","archiveUrl":"http://127.0.0.1/x.tar.gz","executable":"llama-server"})");
  WriteFile(dir_ / "releases/stable.json", R"({"schemaVersion":1,"version":"9.9.9"})");
  models = client_->Get("/v1/models");
  ASSERT_TRUE(models);
  EXPECT_EQ(Body(models)["models"][0]["id"], "nuvra-lite-v1");
  EXPECT_EQ(Body(models)["models"].size(), 1u);
  runtime = client_->Get("/v1/runtime/llama.cpp?os=linux&arch=amd64");
  ASSERT_TRUE(runtime);
  EXPECT_EQ(runtime->status, 200);
  EXPECT_EQ(Body(runtime)["executable"], "llama-server");
  // No channel is given, and the answer comes from stable.json.
  latest = client_->Get("/v1/desktop/updates/latest?version=1.2.4");
  ASSERT_TRUE(latest);
  EXPECT_EQ(Body(latest)["version"], "9.9.9");
}

// An OpenAI-compatible service on loopback that answers one scripted reply.
struct FakeModelService {
  httplib::Server http;
  std::thread thread;
  int port = 0;
  int status = 200;
  std::string reply = R"({"choices":[{"message":{"role":"assistant","content":"  Texto nuevo.  "}}]})";
  // Filled by the handler with the latest request. Tests read them after the server has answered,
  // which is after this service has replied.
  std::string lastAuth, lastBody, lastPath;
  FakeModelService() {
    // Any path is accepted, so that a test can check in lastPath which one the server chose.
    http.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      lastAuth = req.get_header_value("Authorization");
      lastBody = req.body;
      lastPath = req.path;
      res.status = status;
      res.set_content(reply, "application/json");
    });
    // Binding happens before the thread starts, so port is set when the constructor returns.
    // listen_after_bind then blocks until stop, hence the thread.
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeModelService() {
    // stop makes listen_after_bind return; joining first would wait forever, and destroying a
    // thread that is still joinable ends the program.
    http.stop();
    thread.join();
  }
};

TEST_F(ServerTest, WriterThroughTheConfiguredService) {
  // Created before the server, because its port is part of the writer settings.
  FakeModelService upstream;
  StartServer({fmt::format("http://127.0.0.1:{}/v1", upstream.port), "sk-prueba-secreta", "modelo-x"});
  std::string access = SignedIn("ana@example.com", "una clave muy larga")["accessToken"];
  json::Value request = {{"requestId", "req-1"},
                         {"action", "generate"},
                         {"instruction", "Resume el párrafo"},
                         {"document", {{"title", "Informe"}, {"kind", "nuvradoc"}}},
                         {"selection", {{"text", "El párrafo seleccionado."}}},
                         {"nearby", json::Value::object()},
                         {"sources", {{{"id", "s1"}, {"kind", "web"}, {"title", "Fuente"}, {"excerpt", "cita"}}}}};
  auto r = Post("/v1/writer/generate", request, access);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto b = Body(r);
  EXPECT_EQ(b["requestId"], "req-1");
  // The scripted reply has two spaces on each side; the server trims them.
  EXPECT_EQ(b["result"]["content"], "Texto nuevo.");
  EXPECT_EQ(b["result"]["format"], "markdown");
  EXPECT_EQ(b["result"]["sources"][0]["id"], "s1");
  // The configured address ends in "/v1", and the server adds "/chat/completions" to it.
  EXPECT_EQ(upstream.lastPath, "/v1/chat/completions");
  EXPECT_EQ(upstream.lastAuth, "Bearer sk-prueba-secreta");
  auto sent = json::Value::parse(upstream.lastBody);
  EXPECT_EQ(sent["model"], "modelo-x");
  // The second message holds the user's part, where both the selected text and the instruction
  // must appear.
  std::string user = sent["messages"][1]["content"];
  EXPECT_NE(user.find("El párrafo seleccionado."), std::string::npos);
  EXPECT_NE(user.find("Resume el párrafo"), std::string::npos);

  // The catalog offers the writer once it is configured.
  auto models = client_->Get("/v1/models");
  ASSERT_TRUE(models);
  EXPECT_EQ(Body(models)["models"][0]["id"], "nuvra-writer-v1");
  EXPECT_EQ(Body(models)["models"][0]["runtime"], "managed");

  // A failure of the model service is reported as 502 with the server's own code, not passed
  // through as the 500 it received.
  upstream.status = 500;
  r = Post("/v1/writer/generate", request, access);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 502);
  EXPECT_EQ(Body(r)["error"]["code"], "writer_failed");
  upstream.status = 200;
  // Here the service answers 200, but the content is empty once trimmed, which counts as a failure
  // too.
  upstream.reply = R"({"choices":[{"message":{"content":"   "}}]})";
  r = Post("/v1/writer/generate", request, access);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 502);

  // Checked after the failing calls as well, so error lines are covered: neither the key nor the
  // document's text may be logged.
  std::string logs = Logs();
  EXPECT_EQ(logs.find("sk-prueba-secreta"), std::string::npos);
  EXPECT_EQ(logs.find("El párrafo seleccionado."), std::string::npos);
}

TEST_F(ServerTest, WriterRefusesWithoutAService) {
  StartServer();
  std::string access = SignedIn("ana@example.com", "una clave muy larga")["accessToken"];
  // The token is valid, so the request gets past the 401 seen in the error table and reaches the
  // check for a configured service.
  auto r = Post("/v1/writer/generate", {{"requestId", "r"}, {"action", "generate"}}, access);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_EQ(Body(r)["error"]["code"], "writer_unavailable");
  // https is accepted for any host here, plain http only for a loopback one, whether by name or by
  // IPv6 address.
  EXPECT_FALSE(SecureOrLoopback("http://example.com/v1"));
  EXPECT_TRUE(SecureOrLoopback("https://example.com/v1"));
  EXPECT_TRUE(SecureOrLoopback("http://localhost:8080"));
  EXPECT_TRUE(SecureOrLoopback("http://[::1]:8080/v1"));
  // The host has to match as a whole: this one merely begins with the loopback address and names
  // another machine. The next line shows that a loopback host does not make up for another scheme.
  EXPECT_FALSE(SecureOrLoopback("http://127.0.0.1.example.com/v1"));
  EXPECT_FALSE(SecureOrLoopback("ftp://127.0.0.1/"));
}

}  // namespace
}  // namespace nuvra::cloud
