// Drives the real window (the test app in testdata/) with WebKitWebDriver.
// Runs under xvfb-run and dbus-run-session (see CMakeLists.txt).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/bridge/method_id.h"
#include "nuvra-shared/base/json.h"
#include "nuvra-shared/base/testing/temp_dir.h"

extern char** environ;

namespace nuvra::shell {
namespace {

namespace stdfs = std::filesystem;
using json::Value;

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd = "") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for a child up to `limit`; -1 when it is still running.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class ShellSmoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new nuvra::testing::TempDir();
    root_ = temp_->path();
    stdfs::create_directories(root_ / "launch");
    stdfs::create_directories(root_ / "answers");
    setenv("NUVRA_TEST_DIALOG_ANSWERS", (root_ / "answers").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GTK_A11Y", "none", 1);

    port_ = FreePort();
    driver_ = Spawn({"WebKitWebDriver", "--port=" + std::to_string(port_), "--host=127.0.0.1"});
    ASSERT_GT(driver_, 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(60, 0);
    // The driver needs a moment to listen.
    for (int i = 0; i < 3000; ++i) {  // up to a minute on a loaded machine
      if (auto r = client_->Get("/status"); r && r->status == 200) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string caps = fmt::format(
        R"({{"capabilities":{{"alwaysMatch":{{"webkitgtk:browserOptions":{{"binary":{},"args":["--automation"]}}}}}}}})",
        Value(NUVRA_SMOKE_APP).dump());
    auto r = client_->Post("/session", caps, "application/json");
    ASSERT_TRUE(r) << "driver did not answer";
    ASSERT_EQ(r->status, 200) << r->body;
    auto body = Value::parse(r->body);
    session_ = body["value"]["sessionId"].get<std::string>();
    // Wait until the entry page has run its module.
    for (int i = 0; i < 3000; ++i) {  // up to a minute on a loaded machine
      if (Script("return !!(window.smoke && window.smoke.loaded);") == Value(true)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  static void TearDownTestSuite() {
    if (client_ && !session_.empty()) client_->Delete("/session/" + session_);
    if (driver_ > 0) {
      kill(driver_, SIGTERM);
      WaitExit(driver_, std::chrono::seconds(10));
    }
    delete temp_;
    temp_ = nullptr;
  }

  // Runs a synchronous script in the page and returns its value.
  static Value Script(const std::string& body) {
    Value req = {{"script", body}, {"args", Value::array()}};
    auto r = client_->Post("/session/" + session_ + "/execute/sync", req.dump(), "application/json");
    if (!r) return Value("<no answer>");
    return Value::parse(r->body)["value"];
  }
  // Runs an async script; the page calls `done(value)`.
  static Value Async(const std::string& body) {
    std::string script = "const done = arguments[arguments.length - 1];\n" + body;
    Value req = {{"script", script}, {"args", Value::array()}};
    auto r = client_->Post("/session/" + session_ + "/execute/async", req.dump(), "application/json");
    if (!r) return Value("<no answer>");
    return Value::parse(r->body)["value"];
  }
  static std::string Id(const char* service, const char* method) {
    return std::to_string(bridge::MethodID(service, method));
  }
  // A call through the runtime, settled as {ok, value} or {ok:false, error}.
  static Value Call(const std::string& idAndArgs) {
    return Async("window.nuvraRuntime.call(" + idAndArgs +
                 ").then(v => done({ok: true, value: v === undefined ? '<undefined>' : v}),"
                 " e => done({ok: false, error: e instanceof Error ? e.message : 'not an Error', code: e.code || ''}));");
  }

  static inline nuvra::testing::TempDir* temp_ = nullptr;
  static inline stdfs::path root_;
  static inline int port_ = 0;
  static inline pid_t driver_ = -1;
  static inline std::unique_ptr<httplib::Client> client_;
  static inline std::string session_;
};

TEST_F(ShellSmoke, PageLoadsFromEmbeddedFiles) {
  ASSERT_FALSE(session_.empty());
  Value page = Script(
      "return {url: location.href, title: document.title, runtimeAtHead: window.runtimeAtHead,"
      " inlineRan: window.inlineRan === true, fetchType: smoke.fetchType, data: smoke.data,"
      " greeting: smoke.greeting, secure: window.isSecureContext, external: typeof "
      "window.webkit.messageHandlers.external.postMessage};");
  EXPECT_EQ(page["url"], "nuvra://app/");
  EXPECT_EQ(page["title"], "Smoke");
  EXPECT_EQ(page["runtimeAtHead"], true);
  EXPECT_EQ(page["inlineRan"], false) << "the content-security policy lets inline scripts run";
  EXPECT_EQ(page["fetchType"], "application/json");
  EXPECT_EQ(page["data"]["kind"], "smoke");
  EXPECT_EQ(page["greeting"], "hola");  // an ES module import
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["external"], "function");

  Value missing = Async("fetch('./nothing-here.js').then(r => done(r.status), e => done(String(e)));");
  EXPECT_EQ(missing, 404);
}

TEST_F(ShellSmoke, CallsResolveAndReject) {
  EXPECT_EQ(Call(Id("SmokeService", "Echo") + ", 'hola \\u2028 <b>'")["value"], "hola \u2028 <b>");
  EXPECT_EQ(Call(Id("SmokeService", "Add") + ", 2, 3")["value"], 5);
  Value moved = Call(Id("SmokeService", "Move") + ", {x: 1, label: 'p'}, 4")["value"];
  EXPECT_EQ(moved, Value::parse(R"({"x":5,"label":"p"})"));
  // The page computes the same ids as the backend.
  EXPECT_EQ(Call("window.methodId('SmokeService', 'Add'), 1, 1")["value"], 2);

  struct Case {
    std::string call;
    std::string error;
    std::string code;  // the failure's code as the page sees it
  };
  const Case failures[] = {
      {Id("SmokeService", "Fail") + ", 'falló'", "falló", ""},
      {Id("SmokeService", "FailCoded") + ", '{\"error\":\"x\"}'", R"({"error":"x"})", "not-found"},
      {Id("SmokeService", "Echo") + ", 7", "SmokeService.Echo: argument 1: cannot unmarshal number 7 into a value of type string", ""},
      {Id("SmokeService", "Add") + ", 1", "SmokeService.Add: takes 2 arguments, got 1", ""},
      {"99", "unknown method id 99", ""},
      {"-1", "invalid method id: -1", ""},
      {Id("AbsentService", "Value"), "context canceled", "cancelled"},
  };
  for (const auto& f : failures) {
    Value r = Call(f.call);
    EXPECT_EQ(r["ok"], false) << f.call;
    EXPECT_EQ(r["error"], f.error) << f.call;
    EXPECT_EQ(r["code"], f.code) << f.call;
  }
  EXPECT_EQ(Call(Id("AbsentService", "Flag"))["value"], false);
  EXPECT_EQ(Call(Id("SmokeService", "Touch"))["value"], "<undefined>");  // a method that answers nothing
}

TEST_F(ShellSmoke, LongCallsCrossWhole) {
  // Megabytes of text outside Latin-1, lone surrogates and control
  // characters, there and back, compared in the page; and characters of
  // two halves at every place a long call may be cut, in either parity.
  Value r = Async("const piece = 'ñ€😀 \\u2028\"\\\\\\n\\u0001' + '\\ud800' + 'x'.repeat(40);"
                  "const texts = [piece.repeat(60000), '😀'.repeat(1200000), 'a' + '😀'.repeat(1200000)];"
                  "Promise.all(texts.map(t => nuvraRuntime.call(" + Id("SmokeService", "Echo") + ", t))).then("
                  "v => done(v.map((e, i) => e === texts[i].replaceAll('\\ud800', '\\ufffd'))),"
                  " e => done({error: String(e)}));");
  EXPECT_EQ(r, Value::parse("[true, true, true]")) << r.dump().substr(0, 300);
  // Only the runtime's own form of a call is taken.
  Value other = Async("window.webkit.messageHandlers.external.postMessage({id: " + Id("SmokeService", "Echo") +
                      ", args: ['x']}).then(v => done({value: v}), e => done({error: e.message}));");
  // The shell rejects with the JSON text of {error, code}, which the runtime reads back.
  EXPECT_EQ(other["error"], R"({"error":"invalid call: expected {id, args}"})") << other.dump();
  // A length beyond what its pieces can hold is only a hint.
  Value overstated = Async("window.webkit.messageHandlers.external.postMessage([1e15, JSON.stringify({id: " +
                           Id("SmokeService", "Echo") + ", args: ['x']})]).then(v => done(v), e => done(e.message));");
  EXPECT_EQ(overstated, Value::parse(R"(["\"x\""])")) << overstated.dump();
  // A long argument posted apart takes only a place the call's text keeps
  // for it ("").
  auto apart = [&](const std::string& args) {
    return Async("window.webkit.messageHandlers.external.postMessage([0, JSON.stringify({id: " +
                 Id("SmokeService", "Echo") + ", args: " + args +
                 "}), [0, 2, 'x', 'y']]).then(v => done(v), e => done(e.message));");
  };
  EXPECT_EQ(apart("['']"), Value::parse(R"(["\"xy\""])"));
  EXPECT_EQ(apart("['z']"), R"({"error":"invalid call: expected {id, args}"})");
  EXPECT_EQ(apart("[]"), R"({"error":"invalid call: expected {id, args}"})");
}

TEST_F(ShellSmoke, EventsArriveInOrderBeforeTheReply) {
  Value r = Async("const seen = []; const off = nuvraRuntime.on('smoke:tick', d => seen.push(d.seq));"
                  "nuvraRuntime.call(" + Id("SmokeService", "EmitTicks") + ", 200).then(n => {"
                  "  const atReply = seen.slice(); off();"
                  "  return nuvraRuntime.call(" + Id("SmokeService", "EmitTicks") + ", 3).then(() => "
                  "    done({n, atReply, after: seen.length}));"
                  "}, e => done(String(e)));");
  ASSERT_TRUE(r.is_object()) << r.dump();
  EXPECT_EQ(r["n"], 200);
  std::vector<int> expected(200);
  for (int i = 0; i < 200; ++i) expected[i] = i;
  EXPECT_EQ(r["atReply"].get<std::vector<int>>(), expected);
  EXPECT_EQ(r["after"], 200) << "an ended subscription still got events";
}

TEST_F(ShellSmoke, SecondLaunchIsHandedToTheFirst) {
  stdfs::path cwd = root_ / "launch";
  pid_t second = Spawn({NUVRA_SMOKE_APP, "./plan.nuvradoc"}, cwd.string());
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(30)), 0) << "the second launch did not hand over and exit";
  Value launches = Call(Id("SmokeService", "SecondInstances"))["value"];
  ASSERT_TRUE(launches.is_array()) << launches.dump();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0]["args"], Value::parse(fmt::format(R"([{},"./plan.nuvradoc"])", Value(NUVRA_SMOKE_APP).dump())));
  EXPECT_EQ(launches[0]["workingDirectory"], cwd.string());
}

TEST_F(ShellSmoke, FileOpenedThroughTheDesktop) {
  // What a file manager does: the application's Open method on the bus.
  std::string uri = "file://" + (root_ / "Informe.DOCX").string();
  pid_t gdbus = Spawn({"gdbus", "call", "--session", "--dest", "com.brivenco.nuvra.smoke", "--object-path",
                       "/com/brivenco/nuvra/smoke", "--method", "org.freedesktop.Application.Open",
                       "['" + uri + "']", "{}"});
  ASSERT_GT(gdbus, 0);
  EXPECT_EQ(WaitExit(gdbus, std::chrono::seconds(20)), 0);
  Value opened = Call(Id("SmokeService", "OpenedFiles"))["value"];
  EXPECT_EQ(opened, Value::parse(fmt::format("[{}]", Value((root_ / "Informe.DOCX").string()).dump())));
}

TEST_F(ShellSmoke, MenuItemSendsItsEvent) {
  // Activating the item as the menu bar does, through the application's
  // actions on the bus: menu-0 and menu-1 are the application menu's About
  // and Quit, menu-2 the test app's own "Smoke" item.
  Script("window.menuSeen = []; nuvraRuntime.on('smoke:menu', d => window.menuSeen.push(d));");
  pid_t gdbus = Spawn({"gdbus", "call", "--session", "--dest", "com.brivenco.nuvra.smoke", "--object-path",
                       "/com/brivenco/nuvra/smoke", "--method", "org.gtk.Actions.Activate", "menu-2", "[]", "{}"});
  EXPECT_EQ(WaitExit(gdbus, std::chrono::seconds(20)), 0);
  Value seen;
  for (int i = 0; i < 3000; ++i) {  // the event arrives on its own time
    seen = Script("return window.menuSeen;");
    if (seen.is_array() && !seen.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(seen, Value::parse(R"(["smoke"])"));
}

TEST_F(ShellSmoke, NavigationAwayIsRefused) {
  // A loopback port nobody listens on; were the navigation let through, the
  // page would become the error page.
  std::string away = "http://127.0.0.1:" + std::to_string(FreePort());
  Script("location.href = '" + away + "/elsewhere';");
  Script("const a = document.createElement('a'); a.href = '" + away +
         "/link'; a.target = '_blank'; document.body.append(a); a.click();");
  Script("location.href = '" + away + "/again';");
  Value r = Async("setTimeout(() => done({url: location.href, alive: !!window.smoke}), 300);");
  EXPECT_EQ(r["url"], "nuvra://app/");
  EXPECT_EQ(r["alive"], true);
}

TEST_F(ShellSmoke, PrintsToPDF) {
  std::string out = (root_ / "page.pdf").string();
  Value r = Call(Id("SmokeService", "PrintToPDF") + ", " + Value(out).dump());
  EXPECT_EQ(r["ok"], true) << r.dump();
  std::ifstream in(out, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
}

TEST_F(ShellSmoke, DialogsAnsweredByTheTestHook) {
  auto answer = [](const std::string& name, const std::string& text) {
    std::ofstream(root_ / "answers" / ("." + name)) << text;
    stdfs::rename(root_ / "answers" / ("." + name), root_ / "answers" / name);
  };
  answer("1", "/tmp/elegido.nuvradoc\n");
  answer("2", "cancel");
  EXPECT_EQ(Call(Id("SmokeService", "SaveDialog") + ", 'Guardar'")["value"], "/tmp/elegido.nuvradoc");
  EXPECT_EQ(Call(Id("SmokeService", "OpenDialog") + ", 'Abrir'")["value"], "");
  Value none = Call(Id("SmokeService", "OpenDialog") + ", 'Abrir'");
  EXPECT_EQ(none["ok"], false);
  EXPECT_EQ(none["error"], "dialog \"Abrir\": no test answer is waiting");
}

TEST_F(ShellSmoke, RoundTripFigure) {
  // A figure for the report, not a limit.
  Value ms = Async("const id = " + Id("SmokeService", "Echo") +
                   "; const n = 300; const t0 = performance.now();"
                   "(async () => { for (let i = 0; i < n; i++) await nuvraRuntime.call(id, 'x');"
                   " done((performance.now() - t0) / n); })();");
  ASSERT_TRUE(ms.is_number()) << ms.dump();
  std::printf("window call round trip: %.3f ms\n", ms.get<double>());
}

}  // namespace
}  // namespace nuvra::shell
