#include "internal/bridge/stdio_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <set>
#include <thread>

#include "nuvra-shared/base/fs.h"

namespace nuvra::bridge {
namespace {

struct Tick {
  int64_t seq = 0;
  template <class S, class V>
  static void JsonFields(S& s, V& v) {
    v("seq", s.seq);
  }
};

// A result written as it is encoded, as an opened document's reply is: a
// JSON text held as the string value of a field.
struct Held {
  std::string text;
};
void JsonEncode(json::Writer& w, const Held& h) {
  w.BeginObject();
  w.Key("document");
  w.EncodedString(true, [&h](json::Writer& inner) {
    inner.BeginArray();
    // One string per line, so that the text is written in many values.
    for (size_t at = 0, nl; at < h.text.size(); at = nl + 1) {
      nl = std::min(h.text.find('\n', at), h.text.size());
      inner.String(std::string_view(h.text).substr(at, nl + 1 - at));
    }
    inner.EndArray();
  });
  w.EndObject();
}
bool JsonWrittenInPieces(const Held&) { return true; }

// A result written in pieces whose freeing waits at a gate, so that a test
// sees what had been written out by then.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, open = false;
};
struct Tracked {
  Held held;
  std::shared_ptr<Gate> gate;
  Tracked(Held h, std::shared_ptr<Gate> g) : held(std::move(h)), gate(std::move(g)) {}
  Tracked(Tracked&&) = default;
  ~Tracked() {
    if (!gate) return;
    std::unique_lock lock(gate->mu);
    gate->entered = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [&] { return gate->open; });
  }
};
void JsonEncode(json::Writer& w, const Tracked& t) { JsonEncode(w, t.held); }
bool JsonWrittenInPieces(const Tracked&) { return true; }

// A transport over two pipes, serving on a thread of its own.
class StdioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(in_), 0);
    ASSERT_EQ(pipe(out_), 0);
    transport_ = std::make_unique<StdioTransport>(registry_, in_[0], out_[1], LineCap(), Limits());
    registry_.Service("Test")
        .Method("Echo", [](std::string s) { return s; })
        .Method("Join", [](std::string a, int64_t n, std::string b) { return a + "|" + std::to_string(n) + "|" + b; })
        .Method("Held", [](std::string text) { return Held{std::move(text)}; })
        .Method("Tracked", [this](std::string text) { return Tracked{Held{std::move(text)}, gate_}; })
        .Method("Fail", [](std::string s) -> Status { return Fail(Error(s)); })
        .Method("Missing", [](std::string path) { return fs::Local().ReadFile(path); })
        .Method("Refuse", [](std::string s) -> Status { return FailForUser("{}", s); })
        .Method("Ticks",
                [this](int64_t n) {
                  for (int64_t i = 0; i < n; ++i) EmitValue(*transport_, "test:tick", Tick{i});
                  return n;
                })
        .Method("WaitForRelease",
                [this]() -> Result<std::string> {
                  std::unique_lock lock(mu_);
                  if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; }))
                    return Fail(Error("never released"));
                  return "released";
                })
        .Method("Release",
                [this]() {
                  std::lock_guard lock(mu_);
                  released_ = true;
                  cv_.notify_all();
                })
        .Method("Save", [this]() { return transport_->SaveFileDialog({}); });
    server_ = std::async(std::launch::async, [this] { return transport_->Run(); });
  }
  void TearDown() override {
    {
      std::lock_guard lock(gate_->mu);
      gate_->open = true;
    }
    gate_->cv.notify_all();
    CloseInput();
    if (server_.valid()) server_.get();
    close(in_[0]);
    close(out_[0]);
    close(out_[1]);
  }

  void Send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(in_[1], l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  void CloseInput() {
    if (in_[1] >= 0) close(in_[1]);
    in_[1] = -1;
  }
  std::string ReadLine() {
    size_t nl;
    for (size_t from = 0; (nl = buffer_.find('\n', from)) == std::string::npos;) {
      from = buffer_.size();
      // Only a failing run waits this long.
      pollfd p{out_[0], POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) return "<timeout>";
      char chunk[65536];
      ssize_t n = read(out_[0], chunk, sizeof chunk);
      if (n <= 0) return "<eof>";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    std::string line = buffer_.substr(0, nl);
    buffer_.erase(0, nl + 1);
    return line;
  }
  static std::string Request(const std::string& id, std::string_view method, const std::string& args) {
    return fmt::format(R"({{"id":{},"method":{},"args":{}}})", id, MethodID("Test", method), args);
  }

  virtual size_t LineCap() const { return kLineCap; }
  virtual DispatcherLimits Limits() const { return {}; }

  static constexpr size_t kLineCap = 4096;
  Registry registry_;
  std::unique_ptr<StdioTransport> transport_;
  std::future<Status> server_;
  int in_[2]{-1, -1};
  int out_[2]{-1, -1};
  std::string buffer_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(StdioTest, RoundTrips) {
  struct Case {
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {Request("1", "Echo", R"(["hola \u003c"])"), R"({"id":1,"result":"hola \u003c"})"},
      {Request(R"("a")", "Echo", R"(["x"])"), R"({"id":"a","result":"x"})"},
      {Request("2", "Fail", R"(["boom"])"), R"({"id":2,"error":"boom"})"},
      {Request("21", "Missing", R"(["/nonexistent/a.md"])"),
       R"({"id":21,"error":"open /nonexistent/a.md: no such file or directory","code":"not-found"})"},
      {Request("22", "Refuse", R"(["No hay nada que abrir."])"),
       R"({"id":22,"error":"No hay nada que abrir.","code":"user-message"})"},
      {Request("3", "Release", "[]"), R"({"id":3,"result":null})"},
      {Request("4", "Echo", "[1]"), R"({"id":4,"error":"Test.Echo: argument 1: cannot unmarshal number 1 into a value of type string"})"},
      {R"({"id":5,"method":7,"args":[]})", R"({"id":5,"error":"unknown method id 7"})"},
      {R"({"id":6,"method":"Test.Echo","args":[]})", R"({"id":6,"error":"invalid request: method must be a method id"})"},
      {R"({"id":7,"method":)", R"({"id":null,"error":"invalid request: )"},
  };
  for (const auto& c : cases) {
    Send(c.request);
    std::string line = ReadLine();
    EXPECT_EQ(line.substr(0, c.reply.size()), c.reply) << c.request;
  }
}

TEST_F(StdioTest, OverlongLinesAreRefusedAndSkipped) {
  const std::string refused = R"({"id":null,"error":"invalid request: line longer than 4096 bytes"})";
  std::string fits = Request("1", "Echo", R"([""])");
  fits.insert(fits.size() - 3, kLineCap - fits.size(), 'x');
  ASSERT_EQ(fits.size(), kLineCap);
  Send(fits);
  EXPECT_EQ(ReadLine(), R"({"id":1,"result":")" + std::string(kLineCap - Request("1", "Echo", R"([""])").size(), 'x') + "\"}");
  for (size_t size : {kLineCap + 1, 3 * kLineCap, size_t{200'000}}) {
    Send(std::string(size, '['));  // one write: the line and its newline may arrive together or apart
    Send(Request("2", "Echo", R"(["after"])"));
    EXPECT_EQ(ReadLine(), refused) << size;
    EXPECT_EQ(ReadLine(), R"({"id":2,"result":"after"})") << size;
  }
}

TEST_F(StdioTest, DialogsAreAskedOfTheClient) {
  Send(Request("1", "Save", "[]"));
  EXPECT_EQ(ReadLine(), R"({"defaultFilename":"","dialog":1,"filters":[],"kind":"save","title":""})");
  Send(R"({"dialog":1,"path":"/tmp/elegido.md"})");
  EXPECT_EQ(ReadLine(), R"({"id":1,"result":"/tmp/elegido.md"})");
  Send(Request("2", "Save", "[]"));
  EXPECT_EQ(ReadLine().substr(0, 30), R"({"defaultFilename":"","dialog")");
  Send(R"({"dialog":2,"cancel":true})");
  EXPECT_EQ(ReadLine(), R"({"id":2,"result":""})");
  // The input ending answers an open dialog as cancelled.
  Send(Request("3", "Save", "[]"));
  ReadLine();
  CloseInput();
  EXPECT_EQ(ReadLine(), R"({"id":3,"result":""})");
}

// A call is a call whatever else it carries: a "dialog" member neither
// stops it nor answers the dialog of that number.
TEST_F(StdioTest, CallsNamingADialogAreStillCalls) {
  Send(Request("1", "Save", "[]"));
  EXPECT_EQ(ReadLine().substr(0, 30), R"({"defaultFilename":"","dialog")");
  Send(R"({"dialog":1,"id":2,"method":)" + std::to_string(MethodID("Test", "Echo")) + R"(,"args":["x"],"path":"/otra"})");
  EXPECT_EQ(ReadLine(), R"({"id":2,"result":"x"})");
  Send(R"({"dialog":1,"id":3,"path":"/otra"})");
  EXPECT_EQ(ReadLine(), R"({"id":3,"error":"invalid request: method must be a method id"})");
  Send(R"({"dialog":1,"path":"/tmp/elegido.md"})");
  EXPECT_EQ(ReadLine(), R"({"id":1,"result":"/tmp/elegido.md"})");
}

TEST_F(StdioTest, EventsArriveInOrderBeforeTheReply) {
  Send(Request("1", "Ticks", "[20]"));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ReadLine(), fmt::format(R"({{"event":"test:tick","data":{{"seq":{}}}}})", i));
  EXPECT_EQ(ReadLine(), R"({"id":1,"result":20})");
}

TEST_F(StdioTest, CallsAreNotSerialised) {
  // The first call only returns once the second has run.
  Send(Request("1", "WaitForRelease", "[]"));
  Send(Request("2", "Release", "[]"));
  // Either reply may be written first once the second call has run.
  std::set<std::string> replies{ReadLine(), ReadLine()};
  EXPECT_EQ(replies, (std::set<std::string>{R"({"id":1,"result":"released"})", R"({"id":2,"result":null})"}));
}

TEST_F(StdioTest, EndOfInputWaitsForRunningCalls) {
  Send(Request("1", "WaitForRelease", "[]"));
  CloseInput();
  {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  ASSERT_TRUE(server_.get().has_value());
  EXPECT_EQ(ReadLine(), R"({"id":1,"result":"released"})");
}

// A pool of two places, both taken by calls that do not return.
class StdioFullPool : public StdioTest {
 protected:
  DispatcherLimits Limits() const override {
    DispatcherLimits l;
    l.workers = 2;
    return l;
  }
};

// However many calls block, the reading goes on: a dialog's answer still
// reaches the call that asked, and calls behind them wait their turn.
TEST_F(StdioFullPool, BlockedCallsDoNotStopTheReading) {
  Send(Request("1", "Save", "[]"));  // holds a place while it waits for its answer
  EXPECT_EQ(ReadLine().substr(0, 30), R"({"defaultFilename":"","dialog")");
  Send(Request("2", "WaitForRelease", "[]"));  // the other place
  Send(Request("3", "Echo", R"(["queued"])"));
  Send(R"({"dialog":1,"path":"/tmp/elegido.md"})");
  std::set<std::string> replies{ReadLine(), ReadLine()};
  EXPECT_EQ(replies, (std::set<std::string>{R"({"id":1,"result":"/tmp/elegido.md"})", R"({"id":3,"result":"queued"})"}));
  Send(Request("4", "Release", "[]"));
  replies = {ReadLine(), ReadLine()};
  EXPECT_EQ(replies, (std::set<std::string>{R"({"id":2,"result":"released"})", R"({"id":4,"result":null})"}));
}

// A pool that queues nothing: a call it cannot serve at once is refused.
class StdioNoQueue : public StdioTest {
 protected:
  DispatcherLimits Limits() const override {
    DispatcherLimits l;
    l.workers = 1;
    l.queued = 0;
    return l;
  }
};

// Two lines read at once (one write): the reading serves the last itself
// and must queue the first, which is refused as busy, coded so.
TEST_F(StdioNoQueue, RefusalsAreCodedBusy) {
  Send(Request("1", "Echo", R"(["a"])") + "\n" + Request("2", "Echo", R"(["b"])"));
  std::set<std::string> replies{ReadLine(), ReadLine()};
  EXPECT_EQ(replies, (std::set<std::string>{R"({"id":1,"error":"busy: too many calls in flight","code":"busy"})",
                                            R"({"id":2,"result":"b"})"}));
}

// Lines the size of a document, as the page sends them.
class StdioLongLines : public StdioTest {
 protected:
  size_t LineCap() const override { return StdioTransport::kMaxLineBytes; }
};

TEST_F(StdioLongLines, ArriveWholeAcrossReadsWithTheNextLineBehind) {
  std::string payload;
  for (int i = 0; payload.size() < 3 * StdioTransport::kMoveLineBytes; ++i)
    payload += fmt::format("línea {} con \\\"comillas\\\" y \\u003c; ", i);
  std::string decoded = *json::Unmarshal<std::string>("\"" + payload + "\"");
  const std::string input = Request("1", "Echo", "[\"" + payload + "\"]") + "\n" + Request("2", "Echo", R"(["después"])") +
                            "\n" + Request("3", "Echo", "[\"" + payload + "\"]") + "\n";
  // Uneven pieces, so line ends fall anywhere in a read; the writer runs
  // beside the reader because the replies fill the output pipe.
  auto writer = std::async(std::launch::async, [&] {
    for (size_t off = 0, step = 70001; off < input.size(); off += step, step = step * 7 % 90001 + 1)
      if (write(in_[1], input.data() + off, std::min(step, input.size() - off)) <= 0) return false;
    return true;
  });
  std::string quoted;
  json::AppendQuoted(quoted, decoded);
  // Calls run concurrently: the replies may come in any order, each whole.
  std::set<std::string> replies{ReadLine(), ReadLine(), ReadLine()};
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(replies.size(), 3u);
  EXPECT_TRUE(replies.contains(R"({"id":1,"result":)" + quoted + "}"));
  EXPECT_TRUE(replies.contains(R"({"id":2,"result":"después"})"));
  EXPECT_TRUE(replies.contains(R"({"id":3,"result":)" + quoted + "}"));
}

// A result written out as it is encoded arrives as the same line as its
// text written whole, past many of the pieces it is written in.
TEST_F(StdioLongLines, ResultsWrittenAsEncodedArriveWhole) {
  std::string text;
  for (int i = 0; text.size() < 3 * StdioTransport::kMoveLineBytes; ++i)
    text += fmt::format("línea {} con \"comillas\", <marcas> y \\ \u2028\n", i);
  std::string quoted;
  json::AppendQuoted(quoted, text);
  auto writer = std::async(std::launch::async, [&] { Send(Request("1", "Held", "[" + quoted + "]")); });
  std::string reply = ReadLine();
  writer.get();
  EXPECT_TRUE(reply == R"({"id":1,"result":)" + *json::Marshal(Held{text}) + "}") << reply.substr(0, 300);
  auto decoded = json::Parse(reply);
  ASSERT_TRUE(decoded.has_value());
  auto inner = json::Parse((*decoded)["result"]["document"].get<std::string>());
  ASSERT_TRUE(inner.has_value());
  std::string joined;
  for (const auto& piece : *inner) joined += piece.get<std::string>();
  EXPECT_TRUE(joined == text);
}

// A result written in pieces is freed before its reply's last piece goes
// out, so that a caller answering the reply with the next large call never
// finds the two held at once.
TEST_F(StdioLongLines, ResultsAreFreedBeforeTheirReplyEnds) {
  std::string text;
  for (int i = 0; text.size() < 2 * StdioTransport::kMoveLineBytes; ++i) text += fmt::format("línea {}\n", i);
  std::string quoted;
  json::AppendQuoted(quoted, text);
  auto writer = std::async(std::launch::async, [&] { Send(Request("1", "Tracked", "[" + quoted + "]")); });
  // Everything written before the result is freed, drained as it comes
  // until the freeing has begun: the line must not have ended yet.
  ASSERT_EQ(fcntl(out_[0], F_SETFL, O_NONBLOCK), 0);
  auto drain = [&] {
    char chunk[65536];
    for (ssize_t n; (n = read(out_[0], chunk, sizeof chunk)) > 0;) buffer_.append(chunk, static_cast<size_t>(n));
  };
  for (;;) {
    {
      std::lock_guard lock(gate_->mu);
      if (gate_->entered) break;
    }
    pollfd p{out_[0], POLLIN, 0};
    ASSERT_GE(poll(&p, 1, 100), 0);
    drain();
  }
  drain();
  EXPECT_EQ(buffer_.find('\n'), std::string::npos);
  {
    std::lock_guard lock(gate_->mu);
    gate_->open = true;
  }
  gate_->cv.notify_all();
  ASSERT_EQ(fcntl(out_[0], F_SETFL, 0), 0);
  std::string reply = ReadLine();
  writer.get();
  EXPECT_TRUE(reply == R"({"id":1,"result":)" + *json::Marshal(Held{text}) + "}") << reply.substr(0, 300);
  Send(Request("2", "Echo", R"(["después"])"));
  EXPECT_EQ(ReadLine(), R"({"id":2,"result":"después"})");
}

// What one request may build is bounded, however the line is read (short
// lines parsed whole, long ones read over themselves); the transport
// answers the next call as usual.
TEST_F(StdioLongLines, RequestsBuildingTooMuchAreRefused) {
  auto repeated = [](std::string_view piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string tooMany =
      fmt::format(R"x({{"id":null,"error":"invalid request: exceeded max values ({})"}})x", kMaxRequestValues);
  struct Case {
    std::string name, args, reply;
  } cases[] = {
      {"numbers", "[[" + repeated("0,", kMaxRequestValues) + "0]]", tooMany},
      {"objects", "[[" + repeated("{},", kMaxRequestValues) + "{}]]", tooMany},
      {"strings over a long line", "[" + repeated("\"\",", 2 * kMaxRequestValues) + "\"\"]", tooMany},
      {"members", "[{" + repeated("\"k\":0,", kMaxRequestValues) + "\"k\":0}]", tooMany},
      {"depth", repeated("[", 5000) + repeated("]", 5000),
       R"({"id":null,"error":"invalid request: exceeded max depth"})"},
  };
  for (const auto& c : cases) {
    Send(Request("1", "Echo", c.args));
    EXPECT_EQ(ReadLine(), c.reply) << c.name;
    Send(Request("2", "Echo", R"(["after"])"));
    EXPECT_EQ(ReadLine(), R"({"id":2,"result":"after"})") << c.name;
  }
}

// A long line's strings are decoded over the line itself and the longest
// takes its buffer: whatever the order of keys and arguments, each argument
// arrives as sent, and a broken one is refused as a short line would be.
TEST_F(StdioLongLines, StringsReadOverTheLineArriveAsSent) {
  std::string longRaw, shortRaw = R"(corta \"y\" \u00f1)";
  for (int i = 0; longRaw.size() < 2 * StdioTransport::kMoveLineBytes; ++i)
    longRaw += fmt::format(R"(\n  \"k{}\": \"ñ\\\u2028\" )", i);
  auto decoded = [](const std::string& raw) { return *json::Unmarshal<std::string>("\"" + raw + "\""); };
  std::string join = decoded(longRaw) + "|7|" + decoded(shortRaw);
  std::string joinSwapped = decoded(shortRaw) + "|7|" + decoded(longRaw);
  std::string twoLong = decoded(longRaw) + "|1|" + decoded(longRaw + "x");
  struct Case {
    std::string line, want;
  } cases[] = {
      {fmt::format(R"({{"args":["{}",7,"{}"],"id":1,"method":{}}})", longRaw, shortRaw, MethodID("Test", "Join")), join},
      {fmt::format(R"({{"id":2,"args":[1,2],"method":{},"args":["{}",7,"{}"]}})", MethodID("Test", "Join"), shortRaw,
                   longRaw),
       joinSwapped},
      {Request("3", "Join", fmt::format(R"(["{}",1,"{}x"])", longRaw, longRaw)), twoLong},
  };
  for (const auto& c : cases) {
    Send(c.line);
    std::string reply = ReadLine();
    auto got = json::Parse(reply);
    ASSERT_TRUE(got.has_value()) << reply.substr(0, 200);
    EXPECT_TRUE((*got)["result"] == c.want) << reply.substr(0, 200);
  }
  std::string broken = Request("4", "Echo", "[\"" + longRaw + "\\q\"]");
  std::string want = json::Parse(broken).error().Message();
  Send(broken);
  EXPECT_EQ(ReadLine(), R"({"id":null,"error":"invalid request: )" + want + "\"}");
}

}  // namespace
}  // namespace nuvra::bridge
