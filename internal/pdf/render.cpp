// Rendering print HTML to PDF bytes in a headless browser.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

#include "internal/pdf/codec.h"
#include "internal/pdf/devtools.h"
#include "internal/pdf/engine.h"
#include "internal/platform/http/url.h"
#include "internal/platform/process/process.h"
#include "nuvra-shared/base/base64.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/html_parse.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/picture.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::pdf {
namespace {

const log::Logger kLog("pdf");

// An image that failed to load also counts as complete, so naturalWidth is what tells it apart.
// One broken image therefore keeps this false until readyTimeout runs out, while a page with no
// images passes at once, since every() holds for an empty list.
constexpr std::string_view kReadyExpression =
    R"(document.fonts.status === "loaded" && Array.from(document.images).every((image) => image.complete && image.naturalWidth > 0))";

// The switches of a headless automation session, then ours.
std::vector<std::string> BrowserArgs(const std::string& profileDir) {
  // --remote-debugging-pipe makes the browser speak the protocol over its fds 3 and 4, which is
  // why Run passes the two sockets in that order. --allow-file-access-from-files lets
  // document.html, itself a file address, use other files; which of them it gets is decided in
  // AllowedDuringRender.
  std::vector<std::string> args = {
      "--no-first-run",
      "--no-default-browser-check",
      "--hide-scrollbars",
      "--mute-audio",
      "--disable-background-networking",
      "--enable-features=NetworkService,NetworkServiceInProcess",
      "--disable-background-timer-throttling",
      "--disable-backgrounding-occluded-windows",
      "--disable-breakpad",
      "--disable-client-side-phishing-detection",
      "--disable-default-apps",
      "--disable-dev-shm-usage",
      "--disable-extensions",
      "--disable-features=site-per-process,Translate,BlinkGenPropertyTrees",
      "--disable-hang-monitor",
      "--disable-ipc-flooding-protection",
      "--disable-popup-blocking",
      "--disable-prompt-on-repost",
      "--disable-renderer-backgrounding",
      "--disable-sync",
      "--force-color-profile=srgb",
      "--metrics-recording-only",
      "--safebrowsing-disable-auto-update",
      "--enable-automation",
      "--password-store=basic",
      "--use-mock-keychain",
      "--headless=new",
      "--disable-gpu",
      "--enable-unsafe-swiftshader",
      "--user-data-dir=" + profileDir,
      "--allow-file-access-from-files",
      "--disable-background-networking",
      "--remote-debugging-pipe",
  };
  // The browser's sandbox refuses to start as root; elsewhere it stays on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

std::string TempRoot(const RenderSettings& settings) {
  if (!settings.tempDir.empty()) return settings.tempDir;
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return env;
  return "/tmp";
}

using fs::OwnedFd;

// One browser session: start, protocol steps, stop.
class Session {
 public:
  // Only a reference to the settings is kept, so the caller's object must outlive the session; the
  // folder name is the session's own copy.
  Session(const RenderSettings& settings, std::string folder) : settings_(settings), folder_(std::move(folder)) {}

  // Starts the browser, lets Steps drive it, then ends it whatever Steps returned. A Session
  // serves one run, since session_ and blocked_ are not reset.
  Result<std::string> Run(const Context& ctx, const std::string& executable) {
    // Socket pairs rather than pipes: writes to a browser that died fail with
    // EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE in our process.
    int toChild[2], fromChild[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toChild) != 0)
      return Failf("socketpair: {}", fs::ErrnoText(errno));
    // Each end gets an owner as soon as its pair exists, so every early return below closes what
    // was opened. The child takes end 0 of the command pair and end 1 of the reply pair.
    OwnedFd commands(toChild[1]), theirCommands(toChild[0]);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fromChild) != 0)
      return Failf("socketpair: {}", fs::ErrnoText(errno));
    OwnedFd replies(fromChild[0]), theirReplies(fromChild[1]);
    NUVRA_TRY(OwnedFd log, fs::Local().OpenAppend(fs::Join(folder_, "browser.log"), 0600));

    // Its fd 3 reads our commands, its fd 4 carries its answers; a group of
    // its own, ended with its helpers once it exits.
    NUVRA_TRY(auto browser, platform::process::Process::Start(
                                ctx, {.path = executable,
                                      .args = BrowserArgs(fs::Join(folder_, "profile")),
                                      .stdoutFd = log.Get(),
                                      .stderrFd = log.Get(),
                                      .extraFds = {theirCommands.Get(), theirReplies.Get()},
                                      .killGroupAfterExit = true}));
    // The browser holds its own copies.
    theirCommands = OwnedFd();
    // If this copy stayed open, the reply socket would not reach end-of-file when the browser
    // dies, and a read waiting on it could hang until the context ends.
    theirReplies = OwnedFd();
    log = OwnedFd();
    // The client is given bare descriptor numbers while commands and replies remain the owners, so
    // it must not be used once commands is reset below.
    DevToolsClient client(commands.Get(), replies.Get());
    // The result is held rather than passed on with NUVRA_TRY, because an early return here would
    // skip the kill, the wait and the log line.
    auto bytes = Steps(ctx, client);
    // The profile is thrown away, so the browser needs no orderly shutdown:
    // the whole group is ended at once.
    commands = OwnedFd();
    (void)browser.Kill();
    (void)browser.Wait();
    if (blocked_ > 0) kLog.Printf("blocked {} outside requests while rendering", blocked_);
    return bytes;
  }

 private:
  void OnEvent(DevToolsClient& client, const std::string& method, const json::Value& params,
               const std::string& session) {
    // A request caught by Fetch stays paused until it is continued or failed, so each one needs an
    // answer here or the page would never finish loading.
    if (method != "Fetch.requestPaused") return;
    std::string id = params.value("requestId", "");
    std::string url;
    // A message without a request object leaves the address blank, which AllowedDuringRender
    // refuses, so it is blocked rather than let through.
    if (auto r = params.find("request"); r != params.end() && r->is_object()) url = r->value("url", "");
    if (AllowedDuringRender(url, folder_)) {
      (void)client.Send("Fetch.continueRequest", {{"requestId", id}}, session);
    } else {
      blocked_++;
      (void)client.Send("Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}}, session);
    }
  }

  Result<json::Value> Evaluate(const Context& ctx, DevToolsClient& client, const std::string& expression) {
    // returnByValue asks for the value itself instead of a handle to an object in the page.
    NUVRA_TRY(json::Value res, client.Call(ctx, "Runtime.evaluate",
                                           {{"expression", expression}, {"returnByValue", true}}, session_));
    // An exception in the expression arrives inside a successful reply, so it has to be turned
    // into an error here.
    if (res.contains("exceptionDetails")) {
      std::string text = res["exceptionDetails"].value("text", "exception");
      return Failf("evaluate: {}", text);
    }
    // A reply without a usable result gives a null value. The polling loops accept only a boolean
    // true, so they read null as "not yet".
    if (!res.contains("result") || !res["result"].is_object()) return json::Value();
    return res["result"].value("value", json::Value());
  }

  Result<std::string> Steps(const Context& ctx, DevToolsClient& client) {
    // The handler goes in before Fetch.enable, so that no paused request can arrive without
    // someone to answer it.
    client.OnEvent([this, &client](const std::string& m, const json::Value& p, const std::string& s) {
      OnEvent(client, m, p, s);
    });
    NUVRA_TRY(json::Value target, client.Call(ctx, "Target.createTarget", {{"url", "about:blank"}}));
    std::string targetId = target.value("targetId", "");
    NUVRA_TRY(json::Value attached,
              client.Call(ctx, "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}));
    // With flatten set, commands reach the page by carrying this id. Evaluate and the calls below
    // depend on it, so nothing may be sent to the page before this point.
    session_ = attached.value("sessionId", "");
    // Every request of the page passes through us before it is made.
    json::Value patterns = json::Value::array({{{"urlPattern", "*"}}});
    // Interception must be on before Page.navigate, otherwise the first requests of the document
    // would go out unchecked.
    NUVRA_CHECK(client.Call(ctx, "Fetch.enable", {{"patterns", patterns}}, session_));
    NUVRA_CHECK(client.Call(ctx, "Page.enable", json::Value::object(), session_));
    // Fetch sees no WebSocket, WebRTC or worker traffic; the print HTML needs
    // no script of its own, so the page's scripts never run.
    NUVRA_CHECK(client.Call(ctx, "Emulation.setScriptExecutionDisabled", {{"value", true}}, session_));

    // 1. Navigate and wait for the load to complete.
    client.DropPendingEvents();
    // Events queued up to now are dropped first, so that a load event of about:blank is not taken
    // for the one of our document.
    NUVRA_TRY(json::Value nav,
              client.Call(ctx, "Page.navigate", {{"url", platform::http::FileURL(fs::Join(folder_, "document.html"))}}, session_));
    // A navigation that fails still counts as a successful call and reports its reason in
    // errorText. Without this check the wait below could accept the load of an error page.
    if (std::string err = nav.value("errorText", ""); !err.empty()) return Failf("page load error {}", err);
    // Page.enable above is what makes the browser send this event.
    NUVRA_CHECK(client.WaitFor(ctx, [](const std::string& m, const json::Value&) { return m == "Page.loadEventFired"; }));

    // 2. The body exists.
    while (true) {
      NUVRA_TRY(json::Value ready, Evaluate(ctx, client, "document.readyState === \"complete\" && document.body !== null"));
      if (ready.is_boolean() && ready.get<bool>()) break;
      // This loop has no deadline of its own: unless an evaluation fails, only the end of the
      // context, by timeout or cancellation, breaks it off.
      if (ctx.WaitFor(std::chrono::milliseconds(5))) NUVRA_CHECK(ctx.Err());
    }

    // 3. Fonts and images, checked about once per frame (the page's own
    // animation frames do not run while its scripts are off).
    auto readyBy = std::chrono::steady_clock::now() + settings_.readyTimeout;
    while (true) {
      NUVRA_TRY(json::Value loaded, Evaluate(ctx, client, std::string(kReadyExpression)));
      if (loaded.is_boolean() && loaded.get<bool>()) break;
      // The clock is read after the check, so even a readyTimeout of zero gives the page one
      // chance. Running out is an error, not a PDF with missing pictures.
      if (std::chrono::steady_clock::now() >= readyBy)
        return Failf("fonts and images not ready after {}ms", static_cast<long long>(settings_.readyTimeout.count()));
      if (ctx.WaitFor(std::chrono::milliseconds(16))) NUVRA_CHECK(ctx.Err());
    }

    // 4. A short pause for the last layout.
    if (ctx.WaitFor(std::chrono::milliseconds(100))) NUVRA_CHECK(ctx.Err());

    // 5. Print with backgrounds at the page's own size.
    NUVRA_TRY(json::Value printed, client.Call(ctx, "Page.printToPDF",
                                                {{"printBackground", true}, {"preferCSSPageSize", true}}, session_));
    auto data = base64::Decode(printed.value("data", ""));
    if (!data) return Failf("printToPDF: malformed data");
    // Only the Base64 is verified here; renderHTMLPDF checks that the bytes begin like a PDF.
    return std::move(*data);
  }

  const RenderSettings& settings_;
  std::string folder_;
  std::string session_;
  int blocked_ = 0;
};

// Both MakeRenderFolder and the sweep below use this prefix. Changing it would leave folders made
// under the former prefix uncollected.
constexpr std::string_view kRenderFolderPrefix = "nuvra-pdf-";

// A render folder, locked while its render runs: the lock goes with the
// process, so a folder found unlocked was left by a render that died.
Result<fs::TempFolder> MakeRenderFolder(const std::string& root) {
  NUVRA_TRY(fs::TempFolder folder, fs::TempFolder::Make(fs::Local(), root, kRenderFolderPrefix));
  // The lock sits on the folder's own descriptor, so it lasts as long as the returned TempFolder
  // keeps that open. Between Make and this line the folder is unlocked but still empty, the state
  // that the sweep leaves alone.
  if (::flock(folder.Fd(), LOCK_EX) != 0) return Fail(fs::PathError("lock", folder.Path(), errno));
  return folder;
}

}  // namespace

// Goes through the root and deletes only folders that pass every test below. It is best effort: an
// unreadable root or a failed removal is ignored, so it cannot stop the render that called it.
void RemoveAbandonedRenderFolders(const std::string& root) {
  auto entries = fs::Local().ReadDir(root);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (!text::HasPrefix(e.name, kRenderFolderPrefix)) continue;
    std::string path = fs::Join(root, e.name);
    auto dir = fs::Local().OpenDir(path);
    struct stat st{};
    // Owner and lock are both checked on the opened descriptor, so they concern the same folder
    // even if the name changes hands meanwhile. Folders of other users are skipped.
    if (!dir || ::fstat(dir->Get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    // LOCK_NB makes a folder in use fail at once; without it the sweep would wait for the other
    // render to finish. Once obtained, the lock is held through the removal, until dir goes out of
    // scope.
    if (::flock(dir->Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a render still runs there
    // Empty: made a moment ago by a render about to lock it.
    auto inside = fs::Local().ReadDir(path);
    if (!inside || inside->empty()) continue;
    (void)fs::Local().RemoveAll(path);
  }
}

// Copies every picture that an img names by local path into the render folder and returns the HTML
// pointing at the copies. This is needed because AllowedDuringRender refuses files elsewhere. One
// picture that cannot be used fails the whole export. The tree serves only to find the attributes:
// the output is the original text with those spans replaced, so the rest stays byte for byte as it
// was.
Result<std::string> bringPicturesIntoRenderFolder(std::string_view html, const std::string& folder) {
  NUVRA_TRY(html::GumboTree tree, html::Parse(html));
  struct Replacement {
    size_t at, size;
    std::string text;
  };
  std::vector<Replacement> replacements;
  std::map<std::string, std::string> copied;  // source path -> name in the folder
  // An explicit stack instead of recursion, so deeply nested HTML cannot exhaust the call stack.
  std::vector<const GumboNode*> pending{tree->document};
  while (!pending.empty()) {
    const GumboNode* n = pending.back();
    pending.pop_back();
    const GumboVector* children = n->type == GUMBO_NODE_DOCUMENT ? &n->v.document.children
                                  : (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE)
                                      ? &n->v.element.children
                                      : nullptr;
    if (!children) continue;
    // Children are pushed last to first, so the first is popped next and pictures are numbered in
    // tree order. Counting down to 1 and using i - 1 also keeps the unsigned index from wrapping
    // when there are no children.
    for (unsigned i = children->length; i > 0; --i) pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    if (n->type != GUMBO_NODE_ELEMENT || n->v.element.tag != GUMBO_TAG_IMG) continue;
    const GumboAttribute* src = gumbo_get_attribute(&n->v.element.attributes, "src");
    if (!src) continue;
    std::string_view address = text::TrimSpace(src->value);
    if (address.empty() || text::HasPrefix(address, "data:")) continue;
    std::string path;
    if (text::HasPrefix(address, "file://") && address.size() > 7 && address[7] == '/') {
      std::string_view rest = address.substr(7);
      rest = rest.substr(0, rest.find_first_of("?#"));
      auto unescaped = platform::http::PathUnescape(rest);
      if (!unescaped) return FailForUser("no se puede imprimir una imagen de fuera del documento: {}", text::Quote(address));
      path = std::move(*unescaped);
    } else if (address.front() == '/') {
      // A plain path is taken literally, so "%20", "?" and "#" are part of the file name here.
      path = std::string(address);
    } else {
      // Web addresses and relative ones end up here, since there is no base folder to resolve the
      // latter against.
      return FailForUser("no se puede imprimir una imagen de fuera del documento: {}", text::Quote(address));
    }
    // Keyed by the source path, so a picture used ten times is read and copied once and all ten
    // point to the same name.
    auto known = copied.find(path);
    if (known == copied.end()) {
      auto bytes = picture::ReadPictureFile(path);
      if (!bytes) return FailForUser("no se pudo leer la imagen {} del documento", text::Quote(path));
      // The extension comes from the bytes, not from the source name. With nothing copied yet, a
      // PNG would become "imagen-1" plus that extension.
      std::string name = fmt::format("imagen-{}{}", copied.size() + 1, picture::Sniff(*bytes)->extension);
      if (auto w = fs::Local().WriteFile(fs::Join(folder, name), *bytes, 0600); !w)
        return Fail(Error::Wrap("preparar imagen para PDF", w.error()));
      known = copied.emplace(path, std::move(name)).first;
    }
    // The attribute's text as written, quotes included, points into `html`.
    size_t at = static_cast<size_t>(src->original_value.data - html.data());
    // The replaced span includes the quotes, so the new text brings its own; a value written
    // without quotes gains them.
    replacements.push_back({at, src->original_value.length, "\"" + known->second + "\""});
  }
  // The parser may move nodes, for instance out of a malformed table, so tree order need not be
  // text order. The copy below requires ascending offsets.
  std::sort(replacements.begin(), replacements.end(), [](auto& a, auto& b) { return a.at < b.at; });
  std::string out;
  out.reserve(html.size());
  size_t from = 0;
  for (const auto& r : replacements) {
    out.append(html.substr(from, r.at - from));
    out += r.text;
    // A span at 10 of size 8 copies bytes 0 to 9, adds the new text and resumes at 18.
    from = r.at + r.size;
  }
  out.append(html.substr(from));
  return out;
}

// Decides whether a request of the page may go ahead: data addresses and files below the render
// folder pass, anything else is refused, including text that cannot be decoded.
bool AllowedDuringRender(std::string_view url, std::string_view folder) {
  if (text::HasPrefix(url, "data:")) return true;
  if (!text::HasPrefix(url, "file://")) return false;
  std::string_view rest = url.substr(7);
  if (rest.empty() || rest[0] != '/') return false;  // a host part: not ours
  if (size_t cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  auto decoded = platform::http::PathUnescape(rest);
  if (!decoded || decoded->find('\0') != std::string::npos) return false;
  std::string path = std::move(*decoded);
  std::string cleaned = fs::Clean(path);
  std::string base = fs::Clean(folder);
  // The added slash keeps "/tmp/r2/x" from matching the folder "/tmp/r".
  if (!text::HasPrefix(cleaned, base + "/")) return false;
  // The profile holds the browser's own state, never page content.
  std::string profile = fs::Join(base, "profile");
  return cleaned != profile && !text::HasPrefix(cleaned, profile + "/");
}

// Produces the PDF in a locked temporary folder and writes the target only at the end, after the
// bytes were checked, so a failure before that leaves an existing file as it was.
Status renderHTMLPDF(const Context& ctx, const RenderSettings& settings, const std::string& executable,
                     const std::string& path, std::string_view html) {
  std::string target = path;
  if (!fs::IsAbs(target)) {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return Fail(Error::Wrap("resolver la ruta del PDF", fs::PathError("getwd", "", errno)));
    target = fs::Join(buf, target);
  }
  target = fs::Clean(target);

  // What a render killed midway left behind (the document as HTML) goes first.
  RemoveAbandonedRenderFolders(TempRoot(settings));
  // This object must stay alive until the function returns, as its lock keeps another render's
  // sweep from deleting the folder in use.
  auto made = MakeRenderFolder(TempRoot(settings));
  if (!made) return Fail(Error::Wrap("crear directorio temporal para PDF", made.error()));
  const std::string* folder = &made->Path();

  NUVRA_TRY(std::string page, bringPicturesIntoRenderFolder(html, *folder));
  if (auto w = fs::Local().WriteFile(fs::Join(*folder, "document.html"), page, 0600); !w)
    return Fail(Error::Wrap("preparar documento para PDF", w.error()));

  // A context derived from the caller's, so the render ends at the time limit or when the caller
  // cancels, whichever comes first.
  auto [renderCtx, cancel] = WithTimeout(ctx, settings.timeout);
  Result<std::string> bytes = [&]() -> Result<std::string> {
    Session session(settings, *folder);
    return session.Run(renderCtx, executable);
  }();
  // Must be read before cancel(), which would itself mark renderCtx as done. If the caller's ctx
  // is done too, it was not counted as our time limit and the session's own result is used.
  bool timedOut = renderCtx.Done() && !ctx.Done();
  cancel();
  // Tested before bytes, so the user is told of the time limit and not of whichever protocol step
  // it happened to interrupt.
  if (timedOut) return Fail(Error("la exportación PDF superó el tiempo límite", Error::Kind::kDeadlineExceeded));
  if (!bytes) return Fail(Error::Wrap("el motor PDF de Nuvra no pudo generar el archivo", bytes.error()));
  if (bytes->size() < 5 || !text::HasPrefix(*bytes, "%PDF-"))
    return Fail(Error("el motor PDF de Nuvra devolvió un archivo inválido", ErrorCode::kUserMessage));
  if (auto w = fs::WriteFileAtomic(fs::Local(), target, *bytes, 0600); !w)
    return Fail(Error::Wrap("guardar el PDF exportado", w.error()));
  return Ok();
}

}  // namespace nuvra::pdf
