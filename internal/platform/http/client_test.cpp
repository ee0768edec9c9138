/*
 * Drives the HTTP client through real exchanges with a loopback server and checks replies,
 * redirects, address checks, time-outs, cancellation and error texts. A fixture registers the
 * routes and starts the server before a client test runs; handlers work on the server's threads
 * and meet the test through a hand-moved clock, a step gate and an atomic flag. Where a stream is
 * tested against a time limit, the order matters: read a line, move the clock, and only then open
 * the next step. Line splitting is tested apart, on in-memory readers without a network. The last
 * test makes its own socket and server to cover services that cannot be reached.
 */
#include "internal/platform/http/client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "internal/testing/loopback_server.h"
#include "internal/testing/step_clock.h"

namespace nuvra::platform::http {
namespace {

using namespace std::chrono_literals;
using nuvra::testing::LoopbackServer;
using nuvra::testing::ManualSteadyClock;
using nuvra::testing::StepGate;

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = srv.server();
    // Reflects two request headers, one in a reply header and one in the body, so that a test can
    // see what was sent as well as what came back.
    s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Echo", req.get_header_value("X-Token"));
      res.set_content("hello " + req.get_header_value("Accept"), "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // Any body but "ping" gets a 401, which lets one route serve both the success and the error
      // status.
      res.status = req.body == "ping" ? 200 : 401;
      res.set_content(req.method + ":" + req.body, "text/plain");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(10000, 'x'), "text/plain");
    });
    s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("auth=" + req.get_header_value("Authorization") + " host=" + req.get_header_value("Host"),
                      "text/plain");
    });
    // /hop/N redirects to /hop/N-1 until /hop/0, which answers.
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == 0) {
        res.set_content("landed", "text/plain");
        return;
      }
      res.status = 302;
      // The target is relative: from /hop/3 the value "2" resolves to /hop/2, so the client has to
      // combine it with the current address.
      res.set_header("Location", std::to_string(n - 1));
    });
    s.Post("/see-other", [](const httplib::Request&, httplib::Response& res) {
      res.status = 303;
      res.set_header("Location", "/hello");
    });
    // Headers only after the client's clock has gone far past any limit:
    // the handler moves it, then waits for the server to stop.
    s.Get("/slow-headers", [this](const httplib::Request&, httplib::Response& res) {
      clock.Advance(10min);
      while (!srv.Stopping()) srv.Sleep(5ms);
      res.set_content("late", "text/plain");
    });
    // Ten "tick" lines, line i once the test opened step i.
    s.Get("/steps", [this](const httplib::Request&, httplib::Response& res) {
      // A chunked reply announces no length, so the client learns of the end only from the closing
      // chunk that done() sends.
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 10; ++i) {
          // Step 0 needs no opening by the test, so the first line goes out at once. A failed wait
          // returns false, which breaks the reply off instead of ending it properly.
          if (!steps.WaitFor(i, srv)) return false;
          sink.write("tick\n", 5);
        }
        sink.done();
        return true;
      });
    });
    // One line, then silence until the client goes away.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        sink.write("first\n", 6);
        while (!srv.Stopping() && sink.is_writable()) srv.Sleep(5ms);
        // Reached once the client has gone or the server is stopping; the cancellation test polls
        // this flag to learn that the connection was really dropped.
        stallEnded = true;
        return false;
      });
    });
    // Comes after the routes above, so they are all in place before the first request can arrive.
    srv.Start();
  }

  // The clients under a time limit measure it on this clock, so only the
  // test decides how much time passes. Declared before the server, whose
  // handlers use them.
  ManualSteadyClock clock;
  StepGate steps;
  LoopbackServer srv;
  // Written on a server thread and read by the test thread, hence atomic.
  std::atomic<bool> stallEnded{false};
};

TEST_F(ClientTest, GetAndPostRoundTrip) {
  Client c;
  auto r = c.Get(Context::Background(), srv.Url("/hello"), {{"X-Token", "t1"}, {"Accept", "text/plain"}});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)->statusCode, 200);
  EXPECT_EQ((*r)->status, "200 OK");
  EXPECT_EQ((*r)->Header("x-echo"), "t1");
  // "hello " has 6 bytes and the echoed "text/plain" 10, which makes 16.
  EXPECT_EQ((*r)->contentLength, 16);
  EXPECT_EQ(*ReadAll((*r)->Body()), "hello text/plain");

  auto p = c.Post(Context::Background(), srv.Url("/echo"), "ping");
  ASSERT_TRUE(p);
  EXPECT_EQ(*ReadAll((*p)->Body()), "POST:ping");
  // An HTTP error status is still a successful exchange: the result holds a response, and the
  // caller has to look at its status.
  auto u = c.Post(Context::Background(), srv.Url("/echo"), "nope");
  ASSERT_TRUE(u);
  EXPECT_EQ((*u)->status, "401 Unauthorized");
}

TEST_F(ClientTest, ReadAtMostCapsTheBody) {
  Client c;
  auto r = c.Get(Context::Background(), srv.Url("/big"));
  ASSERT_TRUE(r);
  // The body has 10000 bytes, so the cap of 2048 decides the size, and reaching it is no error.
  auto head = ReadAtMost((*r)->Body(), 2048);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), 2048u);
}

TEST_F(ClientTest, TransportFailureNamesTheRequest) {
  Client c;
  auto r = c.Get(Context::Background(), "http://127.0.0.1:1/x");
  ASSERT_FALSE(r);
  // Only the prefix is compared, because the reason after it comes from the transport and may be
  // worded differently.
  EXPECT_TRUE(r.error().Message().starts_with("Get \"http://127.0.0.1:1/x\": ")) << r.error().Message();
  auto bad = c.Get(Context::Background(), "ftp://127.0.0.1/x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\"");
}

TEST_F(ClientTest, RedirectsFollowThePolicy) {
  Client byDefault;
  auto r = byDefault.Get(Context::Background(), srv.Url("/hop/3"));
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*ReadAll((*r)->Body()), "landed");
  // The response carries the address that finally answered, three redirects after the one asked
  // for.
  EXPECT_EQ((*r)->url, srv.Url("/hop/0"));

  auto tooMany = byDefault.Get(Context::Background(), srv.Url("/hop/11"));
  ASSERT_FALSE(tooMany);
  // The message names the address where the chain stopped, not the one first requested: /hop/2
  // lies nine hops after /hop/11.
  EXPECT_EQ(tooMany.error().Message(), "Get \"" + srv.Url("/hop/2") + "\": stopped after 10 redirects");

  // A 303 after a POST continues as a GET without the body.
  auto seeOther = byDefault.Post(Context::Background(), srv.Url("/see-other"), "data");
  ASSERT_TRUE(seeOther);
  // /hello is registered for GET only, so a 200 shows that the method was changed on the way.
  EXPECT_EQ((*seeOther)->statusCode, 200);

  Client strict(ClientOptions{.redirect = [](const Request&, const std::vector<Request>& via) -> Status {
    // `via` counts requests already made. From /hop/3 the last redirect is judged with 3 of them
    // and passes; from /hop/4 the step to /hop/0 comes after requests for 4, 3, 2 and 1, so the
    // size is 4 and the chain is refused.
    if (via.size() >= 4) return Fail(Error("too many redirects"));
    return Ok();
  }});
  EXPECT_TRUE(strict.Get(Context::Background(), srv.Url("/hop/3")));
  auto four = strict.Get(Context::Background(), srv.Url("/hop/4"));
  ASSERT_FALSE(four);
  EXPECT_TRUE(four.error().Message().ends_with(": too many redirects"));

  Client manual(ClientOptions{.redirect = [](const Request&, const std::vector<Request>&) -> Status {
    // This particular error is a signal and not a failure: the caller gets the redirect reply
    // itself, with its status and headers.
    return Fail(UseLastResponse());
  }});
  auto last = manual.Get(Context::Background(), srv.Url("/hop/2"));
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)->statusCode, 302);
  // The header is handed over as the server sent it, still relative and not resolved against
  // /hop/2.
  EXPECT_EQ((*last)->Header("Location"), "1");
}

TEST_F(ClientTest, DialerChecksResolvedAddressesBeforeConnecting) {
  auto loopback = *IPAddress::Parse("127.0.0.1");
  std::vector<std::string> checked;
  ClientOptions opts;
  opts.dialer.resolve = [&](const Context&, std::string_view host) -> Result<std::vector<IPAddress>> {
    // The private address comes second, behind a harmless one, so a check that saw only the first
    // address would let this host through.
    if (host == "private.test") return std::vector<IPAddress>{loopback, *IPAddress::Parse("10.0.0.5")};
    if (host == "public.test" || host == "other.test") return std::vector<IPAddress>{loopback};
    return Fail(Errorf("lookup {}: no such host", host));
  };
  opts.dialer.check = [&](std::string_view host, const std::vector<IPAddress>& addrs) -> Status {
    // Records the order of the checks; the vector is compared at the end of the test.
    checked.emplace_back(host);
    for (const auto& a : addrs)
      if (a.bytes[0] == 10) return Fail(Error("source host resolves to a private network"));
    return Ok();
  };
  Client c(opts);
  std::string port = std::to_string(srv.port());

  auto refused = c.Get(Context::Background(), "http://private.test:" + port + "/hello");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "Get \"http://private.test:" + port + "/hello\": source host resolves to a private network");

  auto ok = c.Get(Context::Background(), "http://public.test:" + port + "/headers", {{"Authorization", "Bearer k"}});
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(*ReadAll((*ok)->Body()), "auth=Bearer k host=public.test:" + port);
  // One check for each request, the refused one included.
  EXPECT_EQ(checked, (std::vector<std::string>{"private.test", "public.test"}));
}

TEST_F(ClientTest, CredentialsStayOnTheirHostAcrossRedirects) {
  std::string port = std::to_string(srv.port());
  srv.server().Get("/away", [port](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    // Same server and same port under another name, so the host name is the only thing that
    // changes between the two requests.
    res.set_header("Location", "http://other.test:" + port + "/headers");
  });
  ClientOptions opts;
  opts.dialer.resolve = [](const Context&, std::string_view) -> Result<std::vector<IPAddress>> {
    return std::vector<IPAddress>{*IPAddress::Parse("127.0.0.1")};
  };
  opts.dialer.check = [](std::string_view, const std::vector<IPAddress>&) -> Status { return Ok(); };
  Client c(opts);
  auto r = c.Get(Context::Background(), "http://public.test:" + port + "/away", {{"Authorization", "Bearer k"}});
  ASSERT_TRUE(r) << r.error().Message();
  // The empty value after "auth=" shows that the Authorization header was dropped when the
  // redirect led to another host.
  EXPECT_EQ(*ReadAll((*r)->Body()), "auth= host=other.test:" + port);
}

TEST_F(ClientTest, TotalTimeoutCoversHeadersAndBody) {
  Client c(ClientOptions{.timeout = 60ms, .now = clock.Reader()});
  // The handler moves the clock by ten minutes against a limit of 60 ms and does not answer until
  // the server stops, so the client has to give up by itself.
  auto r = c.Get(Context::Background(), srv.Url("/slow-headers"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().IsDeadlineExceeded()) << r.error().Message();
  EXPECT_TRUE(r.error().Message().ends_with("(Client.Timeout exceeded while awaiting headers)")) << r.error().Message();

  // Two lines 40 ms apart, then a pause: 80 ms in all but only 40 since the
  // last byte, so only the total limit has run out.
  auto t = c.Get(Context::Background(), srv.Url("/steps"));
  ASSERT_TRUE(t) << t.error().Message();
  LineReader body((*t)->Body());
  for (int i = 0; i < 2; ++i) {
    auto line = body.Next();
    // Two layers are tested: the result must not be an error, and the optional inside must hold a
    // line and not the end of the body.
    ASSERT_TRUE(line && *line) << "line " << i;
    clock.Advance(40ms);
    // Only step 1 is opened, so the second line arrives at 40 ms, within the limit. Step 2 stays
    // shut, and the third read finds silence at 80 ms, past the 60.
    if (i == 0) steps.Open(1);
  }
  auto late = body.Next();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().Message(), "context deadline exceeded (Client.Timeout exceeded while reading body)");
  EXPECT_TRUE(late.error().IsDeadlineExceeded());
}

TEST_F(ClientTest, TimeoutAsIdleLetsAnActiveStreamRunLonger) {
  Client c(ClientOptions{.timeout = 80ms, .now = clock.Reader()});
  // The flag turns the client's 80 ms total into a limit on silence, for this request alone.
  auto r = c.Do(Context::Background(), Request{.url = srv.Url("/steps"), .timeoutAsIdle = true});
  ASSERT_TRUE(r) << r.error().Message();
  // 50 ms between lines, 500 ms in all: far past the limit as a total.
  LineReader lines((*r)->Body());
  for (int i = 0; i < 10; ++i) {
    auto line = lines.Next();
    ASSERT_TRUE(line) << "line " << i << ": " << line.error().Message();
    ASSERT_TRUE(*line) << "line " << i;
    EXPECT_EQ(**line, "tick");
    // Moving the clock before opening the step puts 50 ms between one line and the next, under the
    // 80 ms allowed, however slowly the test really runs.
    clock.Advance(50ms);
    steps.Open(i + 1);
  }
  auto end = lines.Next();
  ASSERT_TRUE(end) << end.error().Message();
  // A result without an error but with an empty optional is the regular end of the body, as
  // opposed to a stream that was cut off.
  EXPECT_FALSE(*end);

  // Silence still ends it: ten times the limit without a byte.
  auto s = c.Do(Context::Background(), Request{.url = srv.Url("/stall"), .timeoutAsIdle = true});
  ASSERT_TRUE(s) << s.error().Message();
  LineReader stalled((*s)->Body());
  auto first = stalled.Next();
  ASSERT_TRUE(first && *first);
  clock.Advance(800ms);
  auto rest = stalled.Next();
  ASSERT_FALSE(rest);
  EXPECT_EQ(rest.error().Message(), "context deadline exceeded (no data received for 80ms)");
}

TEST_F(ClientTest, IdleTimeoutEndsASilentBody) {
  // No total limit is set here, so the idle limit alone can end the exchange.
  Client c(ClientOptions{.idleTimeout = 50ms, .now = clock.Reader()});
  auto r = c.Get(Context::Background(), srv.Url("/stall"));
  ASSERT_TRUE(r) << r.error().Message();
  LineReader lines((*r)->Body());
  auto first = lines.Next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "first");
  clock.Advance(500ms);
  auto next = lines.Next();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().Message(), "context deadline exceeded (no data received for 50ms)");
}

TEST_F(ClientTest, CancellationAbortsAtOnce) {
  Client c;
  auto [ctx, cancel] = WithCancel(Context::Background());
  auto r = c.Get(ctx, srv.Url("/stall"));
  ASSERT_TRUE(r);
  LineReader lines((*r)->Body());
  // Takes the one line that /stall sends, so the next read has nothing to return and must wait.
  ASSERT_TRUE(lines.Next());
  std::thread canceller([cancel = cancel] {
    // Real time, unlike in the time-limit tests: this client runs on the steady clock, and the
    // pause gives the main thread a chance to be waiting in Next() when the cancellation comes.
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto next = lines.Next();
  // Joined before the assertions, because a failing ASSERT leaves the function and destroying a
  // thread that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(next);
  EXPECT_TRUE(next.error().IsCanceled());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // a stalled server, yet no hang
  // The line reader still refers to this body and must not be used from here on.
  r->reset();  // closing the body drops the connection
  // Waits at most 2000 times 5 ms, about ten seconds, for the server thread to notice the closed
  // connection.
  for (int i = 0; i < 2000 && !stallEnded; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(stallEnded);

  auto [done, cancelDone] = WithCancel(Context::Background());
  // Cancelled before the request is made, so the call has to fail even though /hello would answer
  // at once.
  cancelDone();
  auto before = c.Get(done, srv.Url("/hello"));
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().Message(), "Get \"" + srv.Url("/hello") + "\": context canceled");
}

// Hands out its data a few bytes at a time, to cross every buffer boundary.
class DripReader : public Reader {
 public:
  explicit DripReader(std::string d) : data_(std::move(d)) {}
  Result<size_t> Read(char* dst, size_t n) override {
    // Gives at most three bytes, fewer if the caller's buffer or the remaining data is smaller,
    // and 0 at the end. The seven bytes "\n\nx\r\n\r\n" come as 3, 3 and 1, which splits the last
    // "\r" from its "\n".
    size_t k = std::min({n, data_.size() - pos_, size_t{3}});
    std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

TEST(LineReaderTest, SplitsLines) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  // The rules shown: a last line needs no terminator, a "\r" is removed before "\n" or at the end
  // of the input but kept inside a line, blank lines count, and empty input has no lines at all.
  std::vector<Case> cases = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\nx\r\n\r\n", {"", "", "x", ""}},
      {"only\r", {"only"}},
      {"", {}},
      {"mid\rdle\n", {"mid\rdle"}},
  };
  for (const auto& c : cases) {
    // Each input is read twice, from a plain string reader and in small pieces, and both must give
    // the same lines.
    for (bool drip : {false, true}) {
      StringReader sr(c.input);
      DripReader dr(c.input);
      LineReader lr(drip ? static_cast<Reader&>(dr) : sr);
      std::vector<std::string> got;
      for (;;) {
        auto l = lr.Next();
        ASSERT_TRUE(l);
        if (!*l) break;
        got.emplace_back(**l);
      }
      EXPECT_EQ(got, c.lines) << c.input;
    }
  }
}

TEST(LineReaderTest, RefusesOverlongLines) {
  StringReader ok(std::string(100, 'a') + "\n");
  // The limit applies to the text without its terminator: 100 characters plus the newline still
  // fit.
  LineReader fits(ok, 100);
  EXPECT_TRUE(fits.Next());
  StringReader big(std::string(101, 'a') + "\nnext\n");
  LineReader tooLong(big, 100);
  auto r = tooLong.Next();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "line too long");
  // No newline ever comes, so the reader must stop at its limit of 128 KiB and not go on
  // collecting all 200 KiB.
  StringReader unterminated(std::string(200 * 1024, 'a'));
  LineReader capped(unterminated, 128 * 1024);
  EXPECT_FALSE(capped.Next());
}

// A service that cannot be reached, or with which no secure link can be
// made, is unavailable to the user, whatever the wording of the library.
TEST(HttpClient, UnreachableServicesAreCodedUnavailable) {
  // A port bound but not listening refuses connections for as long as it is held.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays 0 from the zeroed structure, which lets the system choose a free one at bind.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Reads back the port the system chose; the first URL below needs it.
  ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  LoopbackServer plain;
  plain.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hola", "text/plain"); });
  plain.Start();
  const std::string urls[] = {
      "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/",
      "https://127.0.0.1:" + std::to_string(plain.port()) + "/",  // a plain server answers no handshake
  };
  Client c;
  for (const auto& url : urls) {
    auto r = c.Get(Context::Background(), url);
    ASSERT_FALSE(r) << url;
    // A refused connection and a failed handshake must end in the same code, so callers need not
    // interpret the message.
    EXPECT_EQ(r.error().Code(), ErrorCode::kUnavailable) << url << ": " << r.error().Message();
  }
  ::close(held);
}

}  // namespace
}  // namespace nuvra::platform::http
