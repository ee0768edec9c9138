/*
 * Serves a JSON API and the HTML pages behind mail links on 127.0.0.1. Server::Create binds the
 * socket, then builds the mailer, the accounts and the writer, and Routes ties paths to them. Run
 * serves on the calling thread, Start on a thread of its own, and Stop ends either. HttpServer
 * replaces the library's connection loop, so requests are read through a BoundedSocketStream that
 * limits the time for a whole request. Handlers turn a Refusal into its status and an error body
 * or page. Models, runtimes and releases come from JSON files read again at each request.
 */
#include "cloud/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::cloud {
namespace {

const log::Logger kLog("cloud");

constexpr size_t kMaxBody = 1 << 20;

using cloudapi::EmailBody;
using cloudapi::LoginBody;
using cloudapi::RefreshBody;
using cloudapi::RegisterBody;

void SendJson(httplib::Response& res, int status, const json::Value& v) {
  json::Writer w;
  w.Write(v);
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(w.Out(), "application/json");
}

template <class T>
void SendRecord(httplib::Response& res, int status, std::string_view key, const T& record) {
  // The record is already JSON text once marshalled, so it is pasted in as is: key "user" gives
  // {"user":{...}}. The key is not escaped and must be a plain name. A record that can't be
  // marshalled is answered as "{}", with the status unchanged.
  auto text = json::Marshal(record);
  std::string body = text ? fmt::format("{{\"{}\":{}}}", key, *text) : "{}";
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "application/json");
}

void SendRefusal(httplib::Response& res, const Refusal& r) {
  SendJson(res, r.status, {{"error", {{"code", r.code}, {"message", r.message}}}});
}

template <class T>
Outcome<T> ReadBody(const httplib::Request& req) {
  // Two steps fail with the same code but different messages: text that is no JSON object, such as
  // [1], is refused here, and an object whose fields don't decode into T is refused below.
  auto parsed = json::Parse(req.body);
  if (!parsed || !parsed->is_object())
    return std::unexpected(Refusal{400, "invalid_json", "El cuerpo de la solicitud no es JSON válido."});
  T out{};
  if (!json::Decode(*parsed, out))
    return std::unexpected(Refusal{400, "invalid_json", "El cuerpo de la solicitud tiene campos inválidos."});
  return out;
}

std::optional<Refusal> CheckClient(std::string_view clientType) {
  if (text::TrimSpace(clientType) == "desktop") return std::nullopt;
  return Refusal{400, "unsupported_client", "Este servicio solo atiende a la aplicación de escritorio de Nuvra."};
}

std::string Bearer(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  // The scheme matches in any case, so "bearer abc" gives "abc". A missing header or another
  // scheme gives an empty string, which the handlers pass on to Accounts without a check of their
  // own.
  if (h.size() > 7 && text::EqualFold(std::string_view(h).substr(0, 7), "Bearer "))
    return std::string(text::TrimSpace(std::string_view(h).substr(7)));
  return {};
}

// Names that pass become part of a file name in the data folder. Without '/' and '.' they can't
// lead out of it: "x86_64" passes, while "../x" and "Linux" don't.
bool SafeName(std::string_view s) {
  if (s.empty() || s.size() > 32) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

// A JSON object from a file of the data folder; nullopt when missing or unusable.
std::optional<json::Value> ReadJsonFile(const std::string& path) {
  auto raw = fs::Local().ReadFile(path);
  if (!raw) return std::nullopt;
  auto parsed = json::Parse(*raw);
  // A missing file returned above without a word, as it is a normal state; one that is there but
  // unusable is logged, since its caller treats both alike.
  if (!parsed || !parsed->is_object()) {
    kLog.Printf("ignoring {}: not a JSON object", path);
    return std::nullopt;
  }
  return std::move(*parsed);
}

json::Value WriterCatalogEntry() {
  return {{"id", "nuvra-writer-v1"},
          {"name", "Nuvra Writer"},
          {"description", "Modelo especializado en redacción extensa y estructura editorial."},
          {"size", "Nube"},
          {"sizeBytes", 0},
          {"parameters", "—"},
          {"context", 0},
          {"supports", {"chat", "rewrite", "long-form"}},
          {"runtime", "managed"},
          {"version", "1.0.0"},
          {"license", "Servicio"},
          {"available", true},
          {"status", "available"}};
}

// The title is escaped here but bodyHtml goes in as it is, so callers must escape whatever they
// did not write themselves. The doubled braces in the style are how fmt writes a single one.
void SendPage(httplib::Response& res, int status, std::string_view title, std::string_view bodyHtml) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // The address of a link page holds its token in the query; without this header a browser could
  // pass it on as the referrer.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  // Blocks scripts and outside content; the two exceptions are what the pages need, the inline
  // style block and the reset form's post to this same server.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  res.set_content(fmt::format("<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
                              "<meta name=\"viewport\" content=\"width=device-width\"><title>{0}</title>"
                              "<style>body{{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem;"
                              "color:#1b2636}}input{{display:block;width:100%;margin:.3rem 0 1rem;padding:.5rem}}"
                              "button{{padding:.6rem 1rem}}.error{{color:#b00020}}</style></head>"
                              "<body><h1>{0}</h1>{1}</body></html>",
                              text::EscapeHTML(title), bodyHtml),
                  "text/html; charset=utf-8");
}

// The hidden field carries the token from the link to the POST, which can then show the form again
// with an error and the same token. The minlength is a check in the browser and doesn't bind a
// client that posts directly.
std::string ResetForm(std::string_view token, std::string_view error) {
  return fmt::format("{}<form method=\"post\" action=\"/v1/auth/password-reset/confirm\">"
                     "<input type=\"hidden\" name=\"token\" value=\"{}\">"
                     "<label>Nueva contraseña<input type=\"password\" name=\"password\" minlength=\"12\" required "
                     "autocomplete=\"new-password\"></label>"
                     "<label>Repite la contraseña<input type=\"password\" name=\"confirm\" minlength=\"12\" required "
                     "autocomplete=\"new-password\"></label>"
                     "<button type=\"submit\">Guardar contraseña</button></form>",
                     error.empty() ? "" : "<p class=\"error\">" + text::EscapeHTML(error) + "</p>", text::EscapeHTML(token));
}

// Waits up to `wait` for `events` on the socket (or its hang-up or error).
bool PollFor(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{.fd = fd, .events = events, .revents = 0};
  // poll takes an int and reads a negative timeout as no limit, so a time already past becomes 0
  // and a very long one the largest int.
  int timeout = static_cast<int>(std::clamp<int64_t>(wait.count(), 0, INT32_MAX));
  int n;
  do {
    n = ::poll(&p, 1, timeout);
  } while (n < 0 && errno == EINTR);
  // A hang-up or an error counts as ready too; the recv or send that follows then reports it.
  return n > 0;
}

// The library keeps a timeout as seconds plus microseconds: 5 and 500000 give 5500 ms.
std::chrono::milliseconds Millis(time_t sec, time_t usec) {
  return std::chrono::seconds(sec) + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec));
}

// For another address family the ip becomes empty and the port keeps its value.
void AddressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

// One connection's socket, read under two bounds: the gap between bytes
// and the whole time to read the request under way. A byte now and then
// keeps the gap short, never the whole. The request's deadline is read off
// `clock`, and only when there is nothing to read yet: what has arrived is
// always taken.
class BoundedSocketStream final : public httplib::Stream {
 public:
  // `gap` limits the silence between bytes and `writeWait` the wait for room to send. The stream
  // does not own the socket: the connection loop closes it.
  BoundedSocketStream(int fd, std::chrono::milliseconds gap, std::chrono::milliseconds writeWait, const Clock& clock)
      : fd_(fd), gap_(gap), writeWait_(writeWait), clock_(clock) {}

  // Must be called before each request is read; until the first call the deadline is
  // TimePoint::max, so the gap alone limits a wait.
  void StartRequest(TimePoint deadline) { deadline_ = deadline; }
  bool HasBuffered() const { return off_ < size_; }
  // Whether a read came to nothing (a bound, the end, a failure): what
  // follows on the connection is not a request to answer.
  bool ReadFailed() const { return readFailed_; }

  // Buffered bytes come first: they have left the socket, so polling it would not show them.
  bool is_readable() const override { return HasBuffered() || WaitReadable(); }
  bool is_writable() const override { return PollFor(fd_, POLLOUT, writeWait_); }

  ssize_t read(char* ptr, size_t size) override {
    // The socket is touched only when the buffer is used up; one recv of up to 4096 bytes then
    // serves many small reads.
    if (!HasBuffered()) {
      ssize_t n = -1;
      if (WaitReadable()) {
        do {
          n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        } while (n < 0 && errno == EINTR);
      }
      // Here n is 0 when the peer closed its side and -1 when a bound ran out or recv failed. The
      // mark is never cleared, so the connection loop ends after this request.
      if (n <= 0) {
        readFailed_ = true;
        return n;
      }
      off_ = 0;
      size_ = static_cast<size_t>(n);
    }
    // Hands out what is buffered and no more: with 10 bytes left, a read of 100 returns 10 and the
    // next one goes back to the socket.
    size_t n = std::min(size, size_ - off_);
    std::memcpy(ptr, buffer_ + off_, n);
    off_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of raising
      // SIGPIPE, which by default ends the process.
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) AddressOf(addr, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  bool WaitReadable() const {
    // This look without waiting comes before the deadline is checked, so bytes that have already
    // arrived are taken even when the time is up.
    if (PollFor(fd_, POLLIN, std::chrono::milliseconds(0))) return true;
    // The gap runs on the steady clock and starts again at each wait; the request's deadline stays
    // fixed and is measured on `clock_`.
    auto gapEnd = std::chrono::steady_clock::now() + gap_;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_.Now());
      auto gapLeft = std::chrono::duration_cast<std::chrono::milliseconds>(gapEnd - std::chrono::steady_clock::now());
      if (left.count() <= 0 || gapLeft.count() <= 0) return false;
      // Sleeps for the shorter of the two: with 4 s left to the deadline and a gap of 15 s, it
      // polls for 4 s. When nothing comes, the loop measures both again, as the poll's time passes
      // in real time and `clock_` may run differently.
      if (PollFor(fd_, POLLIN, std::min(left, gapLeft))) return true;
    }
  }

  int fd_;
  std::chrono::milliseconds gap_, writeWait_;
  const Clock& clock_;
  TimePoint deadline_ = TimePoint::max();
  char buffer_[4096];
  size_t off_ = 0, size_ = 0;
  bool readFailed_ = false;
};

}  // namespace

// The library's server with each connection read through a
// BoundedSocketStream, and a listen queue longer than the library's.
class HttpServer final : public httplib::Server {
 public:
  HttpServer(const Clock& clock, std::chrono::milliseconds requestReadTimeout)
      : clock_(clock), requestReadTimeout_(requestReadTimeout) {}
  // A server bound but never run still holds its socket; once run, the
  // library closes it.
  ~HttpServer() override {
    // Applies when Create fails after binding, or when the server is dropped before Run.
    if (!served_ && svr_sock_ != INVALID_SOCKET) ::close(svr_sock_);
  }
  bool Serve() {
    // Set before the loop starts: from then on the library closes the socket, and a second close
    // in the destructor could hit a descriptor reused for something else.
    served_ = true;
    return listen_after_bind();
  }

  // Room for a burst of clients to wait to be accepted, instead of being
  // reset once a handful wait. Listening again on the bound socket only
  // changes its queue's length.
  bool RaiseBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

 private:
  // As the library's own loop over a connection's requests, with each
  // request read under its own deadline.
  bool process_and_close_socket(socket_t sock) override {
    BoundedSocketStream strm(sock, Millis(read_timeout_sec_, read_timeout_usec_),
                             Millis(write_timeout_sec_, write_timeout_usec_), clock_);
    // Stays false when the connection ends without a request.
    bool ok = false;
    // One pass for each request, up to the library's keep-alive count. On the last one `left == 1`
    // tells the library to close the connection after the answer.
    for (size_t left = keep_alive_max_count_; left > 0 && NextRequest(strm); --left) {
      // The deadline starts when the request's first bytes are there, so idle time before it
      // doesn't count against it.
      strm.StartRequest(clock_.Now() + requestReadTimeout_);
      bool closed = false;
      ok = process_request(strm, left == 1, closed, nullptr);
      // After a failed read the rest of a half-read request may still arrive; going on would take
      // those bytes for the start of a new request.
      if (!ok || closed || strm.ReadFailed()) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // Whether a request begins within the keep-alive time, checking now and
  // then that the server still runs.
  bool NextRequest(const BoundedSocketStream& strm) const {
    // A client may send its next request without waiting for the answer; those bytes can already
    // be in the buffer, where polling the socket would miss them.
    if (strm.HasBuffered()) return true;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    // Stopping the library's server invalidates svr_sock_. The wait is cut into slices of at most
    // 50 ms so that an idle connection notices soon instead of holding its worker for the whole
    // keep-alive time.
    while (svr_sock_ != INVALID_SOCKET) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (PollFor(strm.socket(), POLLIN, std::min(left, std::chrono::milliseconds(50)))) return true;
    }
    return false;
  }

  const Clock& clock_;
  std::chrono::milliseconds requestReadTimeout_;
  // Atomic because Start sets it on another thread, through Run and Serve.
  std::atomic<bool> served_ = false;
};

std::string DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the folder would then depend on where the program was
  // started. With no usable variable the result is empty, and Create refuses that.
  if (xdg && *xdg && fs::IsAbs(xdg)) return fs::Join(fs::Join(xdg, "Nuvra"), "cloud");
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::Join(home, ".local/share/Nuvra/cloud");
  return {};
}

// The order of the steps matters. The port must be known before the accounts get their public URL,
// the mailer must exist before the accounts that refer to it, and Routes comes last because its
// handlers refer to both accounts and writer. On an early return the half-built server is
// destroyed, which also closes a bound socket.
Result<std::unique_ptr<Server>> Server::Create(ServerOptions options, const Clock& clock) {
  if (options.dataDir.empty()) return Fail(Error("no data folder: set XDG_DATA_HOME or HOME, or pass --data"));
  NUVRA_CHECK(fs::Local().MkdirAll(options.dataDir, 0700));
  std::unique_ptr<Server> s(new Server());
  s->http_ = std::make_unique<HttpServer>(clock, options.requestReadTimeout);
  // Port 0 takes any free port. A failure on either path ends as a value that is not positive,
  // which the next check catches.
  s->port_ = options.port == 0 ? s->http_->bind_to_any_port("127.0.0.1")
                               : (s->http_->bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (s->port_ <= 0) return Failf("listen on 127.0.0.1:{}: address not available", options.port);
  // The socket listens from here on, so clients that connect before Run wait in its queue.
  if (!s->http_->RaiseBacklog()) return Failf("listen on 127.0.0.1:{}: {}", s->port_, std::strerror(errno));
  options.accounts.publicURL = s->URL();
  s->mailer_ = std::make_unique<OutboxMailer>(fs::Join(options.dataDir, "outbox"), clock);
  NUVRA_TRY(s->accounts_, Accounts::Open(fs::Join(options.dataDir, "cloud.db"), options.accounts, clock, *s->mailer_));
  s->writer_ = std::make_unique<Writer>(options.writer);
  // Moved only now, since the steps above still read the options; Routes reads them from options_.
  s->options_ = std::move(options);
  s->Routes();
  return s;
}

// Joins the thread that Start made, because destroying a std::thread that is still joinable ends
// the process.
Server::~Server() { Stop(); }

std::string Server::URL() const { return fmt::format("http://127.0.0.1:{}", port_); }

void Server::Run() { http_->Serve(); }

void Server::Start() {
  // The caller goes on only once the library reports that it runs, so a Stop right after Start
  // takes effect; the library ignores a stop before that.
  thread_ = std::thread([this] { Run(); });
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Can be called again, as there is nothing left to join. It must not run on the thread Start made
// or inside a handler: it would wait for itself.
void Server::Stop() {
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

void Server::Routes() {
  auto& h = *http_;
  h.set_payload_max_length(kMaxBody);
  // Becomes the allowed gap between bytes in BoundedSocketStream; the limit for a whole request is
  // set apart from it, in Create.
  h.set_read_timeout(options_.readTimeout);
  h.set_keep_alive_timeout(static_cast<time_t>(options_.keepAliveTimeout.count()));
  // A connection holds its worker until it closes, so `workers` bounds how many are served at
  // once; 0 is raised to 1. The library owns the pool returned here.
  h.new_task_queue = [n = std::max<size_t>(options_.workers, 1)] { return new httplib::ThreadPool(n); };
  // Paths only: the query of a mail link holds its token.
  h.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    kLog.Printf("{} {} {} ({} bytes in, {} out)", req.method, req.path, res.status, req.body.size(), res.body.size());
  });
  h.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // The library also calls this for refusals the handlers wrote, and those keep their body. What
    // is left are its own errors, such as an unknown path or a body over kMaxBody, which get a
    // JSON body and keep their status.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    SendRefusal(res, {res.status, res.status == 404 ? "not_found" : "bad_request",
                      res.status == 404 ? "Ruta desconocida en Nuvra Cloud." : "Solicitud no válida."});
    return httplib::Server::HandlerResponse::Handled;
  }));
  h.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    kLog.Printf("a request failed with an exception");
    SendRefusal(res, {500, "internal_error", "Nuvra Cloud no pudo completar la solicitud. Inténtalo de nuevo."});
  });

  // Handlers hold references to these two objects, so both must outlive the serving of requests;
  // the data folder is copied into the handlers that need it.
  Accounts& accounts = *accounts_;
  Writer& writer = *writer_;
  const std::string dataDir = options_.dataDir;

  h.Post("/v1/auth/register", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto body = ReadBody<RegisterBody>(req);
    if (!body) return SendRefusal(res, body.error());
    if (auto bad = CheckClient(body->clientType)) return SendRefusal(res, *bad);
    auto r = accounts.Register(body->email, body->password, body->displayName, req.remote_addr);
    if (!r) return SendRefusal(res, r.error());
    auto reg = json::Marshal(*r);
    // Not done by SendRecord because the answer has two members, the registration and a message;
    // dump() adds the quotes and escapes for the latter.
    res.status = 201;
    res.set_header("Cache-Control", "no-store");
    res.set_content(fmt::format("{{\"registration\":{},\"message\":{}}}", reg ? *reg : "{}",
                                json::Value("Te enviamos un correo para confirmar tu cuenta. Abre el enlace y "
                                            "después inicia sesión.")
                                    .dump()),
                    "application/json");
  });
  h.Post("/v1/auth/login", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto body = ReadBody<LoginBody>(req);
    if (!body) return SendRefusal(res, body.error());
    if (auto bad = CheckClient(body->clientType)) return SendRefusal(res, *bad);
    auto s = accounts.Login(body->email, body->password, body->deviceName, req.remote_addr);
    if (!s) return SendRefusal(res, s.error());
    SendRecord(res, 200, "session", *s);
  });
  h.Post("/v1/auth/refresh", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto body = ReadBody<RefreshBody>(req);
    if (!body) return SendRefusal(res, body.error());
    if (auto bad = CheckClient(body->clientType)) return SendRefusal(res, *bad);
    auto s = accounts.Refresh(body->refreshToken, body->deviceName);
    if (!s) return SendRefusal(res, s.error());
    SendRecord(res, 200, "session", *s);
  });
  h.Get("/v1/me", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto u = accounts.Authenticate(Bearer(req));
    if (!u) return SendRefusal(res, u.error());
    SendRecord(res, 200, "user", *u);
  });
  h.Post("/v1/auth/logout", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto r = accounts.Logout(Bearer(req));
    if (!r) return SendRefusal(res, r.error());
    SendJson(res, 200, json::Value::object());
  });
  h.Post("/v1/auth/email-verification/request", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto body = ReadBody<EmailBody>(req);
    if (!body) return SendRefusal(res, body.error());
    auto m = accounts.RequestVerification(body->email);
    if (!m) return SendRefusal(res, m.error());
    SendJson(res, 200, {{"message", *m}});
  });
  h.Post("/v1/auth/password-reset/request", [&accounts](const httplib::Request& req, httplib::Response& res) {
    auto body = ReadBody<EmailBody>(req);
    if (!body) return SendRefusal(res, body.error());
    auto m = accounts.RequestPasswordReset(body->email);
    if (!m) return SendRefusal(res, m.error());
    SendJson(res, 200, {{"message", *m}});
  });

  h.Get("/v1/auth/email-verification/confirm", [&accounts](const httplib::Request& req, httplib::Response& res) {
    // Opened from a mail link in a browser, so success and refusal are both HTML pages rather than
    // JSON.
    auto u = accounts.ConfirmEmail(req.get_param_value("token"));
    if (!u) return SendPage(res, u.error().status, "No pudimos confirmar tu correo", "<p>" + text::EscapeHTML(u.error().message) + "</p>");
    SendPage(res, 200, "Correo confirmado",
             "<p>Tu cuenta de Nuvra está activa. Regresa a Nuvra e inicia sesión con " + text::EscapeHTML(u->email) + ".</p>");
  });
  h.Get("/v1/auth/password-reset/confirm", [&accounts](const httplib::Request& req, httplib::Response& res) {
    std::string token = req.get_param_value("token");
    // Checks the link before showing the form, so a bad one is reported before a password is
    // typed; the change itself is made by the POST below.
    if (auto ok = accounts.CheckResetLink(token); !ok)
      return SendPage(res, ok.error().status, "Enlace no válido", "<p>" + text::EscapeHTML(ok.error().message) + "</p>");
    SendPage(res, 200, "Crea una nueva contraseña", ResetForm(token, ""));
  });
  h.Post("/v1/auth/password-reset/confirm", [&accounts](const httplib::Request& req, httplib::Response& res) {
    std::string token = req.get_param_value("token");
    std::string password = req.get_param_value("password");
    // Compared before the accounts are asked, so a typing slip never reaches ResetPassword and the
    // form returns with the same token.
    if (password != req.get_param_value("confirm"))
      return SendPage(res, 400, "Crea una nueva contraseña", ResetForm(token, "Las contraseñas no coinciden."));
    auto r = accounts.ResetPassword(token, password);
    if (!r) {
      // With a bad link another try can't succeed, so the page has no form. For other refusals the
      // form comes back with the message and the token.
      if (r.error().code == "invalid_link")
        return SendPage(res, r.error().status, "Enlace no válido", "<p>" + text::EscapeHTML(r.error().message) + "</p>");
      return SendPage(res, r.error().status, "Crea una nueva contraseña", ResetForm(token, r.error().message));
    }
    SendPage(res, 200, "Contraseña actualizada",
             "<p>Tu nueva contraseña ya está activa y cerramos las sesiones abiertas. Regresa a Nuvra e inicia "
             "sesión.</p>");
  });

  h.Post("/v1/writer/generate", [&accounts, &writer](const httplib::Request& req, httplib::Response& res) {
    // The caller is checked before the body is parsed, so a request without a valid session gets
    // that refusal even when its JSON is broken too.
    auto u = accounts.Authenticate(Bearer(req));
    if (!u) return SendRefusal(res, u.error());
    auto body = ReadBody<WriterRequest>(req);
    if (!body) return SendRefusal(res, body.error());
    auto out = writer.Generate(*body);
    if (!out) return SendRefusal(res, out.error());
    auto text = json::Marshal(*out);
    res.set_header("Cache-Control", "no-store");
    res.set_content(text ? *text : "{}", "application/json");
  });

  h.Get("/v1/models", [dataDir, &writer](const httplib::Request&, httplib::Response& res) {
    json::Value models = json::Value::array();
    // A missing file, or one whose "models" is not an array, leaves the list empty rather than
    // failing the request.
    if (auto file = ReadJsonFile(fs::Join(dataDir, "models.json")); file && (*file)["models"].is_array())
      models = (*file)["models"];
    bool hasWriter = false;
    for (const auto& m : models)
      if (m.is_object() && m.value("id", "") == "nuvra-writer-v1") hasWriter = true;
    // An entry with this id in the file wins over the built-in one, and without a configured
    // writer the built-in one is not offered.
    if (writer.Configured() && !hasWriter) models.push_back(WriterCatalogEntry());
    SendJson(res, 200, {{"models", models}});
  });
  h.Get("/v1/runtime/llama.cpp", [dataDir](const httplib::Request& req, httplib::Response& res) {
    std::string os = req.get_param_value("os"), arch = req.get_param_value("arch");
    if (!SafeName(os) || !SafeName(arch))
      return SendRefusal(res, {400, "invalid_platform", "Sistema o arquitectura no válidos."});
    // For os "linux" and arch "x86_64" this reads runtime/llama.cpp-linux-x86_64.json. A file that
    // is missing and one that is not a JSON object both give the 404 below.
    auto file = ReadJsonFile(fs::Join(dataDir, fmt::format("runtime/llama.cpp-{}-{}.json", os, arch)));
    if (!file)
      return SendRefusal(res, {404, "runtime_unavailable",
                               fmt::format("El motor local no se ofrece para esta plataforma ({}/{}).", os, arch)});
    SendJson(res, 200, *file);
  });
  h.Get("/v1/desktop/updates/latest", [dataDir](const httplib::Request& req, httplib::Response& res) {
    // Lowered before the name check, so "Beta" reads releases/beta.json instead of being refused;
    // an empty channel means "stable".
    std::string channel = text::ToLower(text::TrimSpace(req.get_param_value("channel")));
    if (channel.empty()) channel = "stable";
    if (!SafeName(channel)) return SendRefusal(res, {400, "invalid_channel", "Canal de actualización no válido."});
    if (auto file = ReadJsonFile(fs::Join(dataDir, fmt::format("releases/{}.json", channel))))
      return SendJson(res, 200, *file);
    // Nothing published: the running version is the latest one.
    std::string version(text::CutBytes(text::TrimSpace(req.get_param_value("version")), 64));
    // Returns the caller's own version, cut to 64 bytes, with no artifacts: a client that sends
    // "1.4.0" gets "1.4.0" back, and one that sends none gets "0.0.0".
    SendJson(res, 200,
             {{"schemaVersion", 1},
              {"version", version.empty() ? "0.0.0" : version},
              {"channel", channel},
              {"artifacts", json::Value::array()}});
  });
}

}  // namespace nuvra::cloud
