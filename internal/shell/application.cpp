#include "internal/shell/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "internal/bridge/dispatcher.h"
#include "internal/shell/dialog_answers.h"
#include "internal/shell/logout_inhibit.h"
#include "internal/shell/page_runtime.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::shell {
namespace {

const log::Logger kLog("shell");

// Runs fn on the main loop (at once when already there).
void RunOnMain(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool OnMainThread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs fn on the main loop and waits for its value; fn gets a setter it must
// call exactly once (possibly later, from a signal handler).
template <class T>
T RunOnMainAndWait(std::function<void(std::function<void(T)>)> fn) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  RunOnMain([fn = std::move(fn), promise] {
    auto done = std::make_shared<std::once_flag>();
    fn([promise, done](T value) { std::call_once(*done, [&] { promise->set_value(std::move(value)); }); });
  });
  return future.get();
}

// "*.docx" -> "*.[dD][oO][cC][xX]": file types match in any letter case.
std::string CaseInsensitivePattern(std::string_view pattern) {
  std::string out;
  for (char c : pattern) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      char lo = static_cast<char>(c | 0x20), up = static_cast<char>(c & ~0x20);
      out += '[';
      out += lo;
      out += up;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

bool SessionBusReachable() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The per-user bus of systemd, which GLib finds without the variable.
  std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  struct stat st{};
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The text of a call posted as an array of its length and its pieces,
// joined; nothing when the value is of any other form. Each piece is let go
// as soon as it is copied, so the next one takes the same memory.
std::optional<std::string> CallText(JSCValue* value) {
  if (!jsc_value_is_array(value)) return std::nullopt;
  JSCValue* count = jsc_value_object_get_property(value, "length");
  const guint pieces = static_cast<guint>(std::max(0, jsc_value_to_int32(count)));
  g_object_unref(count);
  if (pieces == 0) return std::nullopt;
  JSCValue* length = jsc_value_object_get_property_at_index(value, 0);
  // No more than the pieces can hold; a text outside ASCII grows past it.
  const double declared = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  g_object_unref(length);
  std::string text;
  text.reserve(static_cast<size_t>(std::clamp(declared, 0.0, static_cast<double>(pieces - 1) * kMessagePiece)));
  for (guint i = 1; i < pieces; i++) {
    JSCValue* piece = jsc_value_object_get_property_at_index(value, i);
    GBytes* bytes = jsc_value_is_string(piece) ? jsc_value_to_string_as_bytes(piece) : nullptr;
    g_object_unref(piece);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size) text.append(data, size);
    g_bytes_unref(bytes);
  }
  return text;
}

// A result for the page: its JSON text as an array of strings of at most
// a megabyte each, cut between characters, which the page runtime joins and
// parses. Pieces go through memory that is used again, where one long text
// would take fresh memory at each step of its way.
JSCValue* ResultPieces(JSCContext* context, const std::string& json) {
  GPtrArray* pieces = g_ptr_array_new_with_free_func(g_object_unref);
  for (size_t at = 0; at < json.size();) {
    size_t end = std::min(json.size(), at + kMessagePiece);
    while (end < json.size() && end > at + 1 && (static_cast<unsigned char>(json[end]) & 0xC0) == 0x80) end--;
    GBytes* bytes = g_bytes_new_static(json.data() + at, end - at);
    g_ptr_array_add(pieces, jsc_value_new_string_from_bytes(context, bytes));
    g_bytes_unref(bytes);
    at = end;
  }
  JSCValue* value = jsc_value_new_array_from_garray(context, pieces);
  g_ptr_array_unref(pieces);
  return value;
}

struct EventItem {
  std::string name;
  std::string data;
};
struct ReplyItem {
  WebKitScriptMessageReply* reply;  // referenced
  JSCContext* context;              // referenced
  bridge::Reply outcome;
};

}  // namespace

class MainWindow : public Window {
 public:
  explicit MainWindow(Application::Impl* impl) : impl_(impl) {}
  void Restore() override;
  void Focus() override;

  WindowOptions options;
  GtkWidget* window = nullptr;  // main thread only
  WebKitWebView* view = nullptr;
  GtkCssProvider* css = nullptr;  // the window's background; owned

 private:
  Application::Impl* impl_;
};

struct Application::Impl {
  explicit Impl(ApplicationOptions o)
      : options(std::move(o)), answers(DialogAnswers::ForLaunch(options.automation, g_getenv(kDialogAnswersVariable))) {}

  ApplicationOptions options;
  std::unique_ptr<DialogAnswers> answers;  // a driven launch's test hook; usually none
  bridge::Registry registry;
  std::unique_ptr<bridge::Dispatcher> dispatcher;
  Menu menu;
  bool hasMenu = false;
  std::function<void(const std::string&)> onFileOpened;
  std::function<void()> onPageLoaded;
  std::unique_ptr<MainWindow> main;
  // The menu bar and menus in the page's theme, for the whole screen (menus
  // open in windows of their own). Main thread.
  GtkCssProvider* menuCss = nullptr;
  std::string pageTheme;

  GtkApplication* app = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool running = false;    // main thread
  bool held = false;       // automation: kept alive until the session's window
  bool pageCommitted = false;
  // A close asked of the page (its unload handlers may ask the user first)
  // that has not been answered yet. Main thread.
  bool closePending = false;
  // The question before unsaved work is lost, while it is shown. Main thread.
  GtkWidget* closeQuestion = nullptr;
  // Held while the page reports unsaved work. Main thread.
  std::unique_ptr<LogoutInhibit> logout;
  std::deque<std::function<void()>> menuActions;  // stable addresses for the signal handlers
  // Answers dialogs and prints still open when the application stops (each
  // answer counts once, so finished ones ignore it). Main thread.
  std::vector<std::function<void()>> cancelOnShutdown;

  // The ordered queue of replies and events towards the page.
  std::mutex queueMu;
  std::deque<std::variant<EventItem, ReplyItem>> queue;
  bool drainScheduled = false;

  void Push(std::variant<EventItem, ReplyItem> item) {
    std::lock_guard lock(queueMu);
    queue.push_back(std::move(item));
    if (!drainScheduled) {
      drainScheduled = true;
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer self) -> gboolean {
            static_cast<Impl*>(self)->Drain();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
    }
  }

  // Main thread: delivers queued items in order. Consecutive events go out
  // as one script; events wait until the first page has been committed.
  void Drain() {
    std::deque<std::variant<EventItem, ReplyItem>> items;
    {
      std::lock_guard lock(queueMu);
      drainScheduled = false;
      if (!pageCommitted) return;  // resumed on commit
      items.swap(queue);
    }
    std::string script;
    auto flush = [&] {
      if (script.empty()) return;
      if (main && main->view)
        webkit_web_view_evaluate_javascript(main->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      script.clear();
    };
    for (auto& item : items) {
      if (auto* e = std::get_if<EventItem>(&item)) {
        script += "window.nuvraRuntime&&window.nuvraRuntime.emit(";
        json::AppendQuoted(script, e->name);
        script += ',';
        script += e->data.empty() ? "null" : e->data;
        script += ");\n";
        continue;
      }
      flush();
      auto& r = std::get<ReplyItem>(item);
      if (r.outcome.Failed()) {
        webkit_script_message_reply_return_error_message(r.reply, r.outcome.error->c_str());
      } else {
        JSCValue* value = r.outcome.result ? ResultPieces(r.context, *r.outcome.result)
                                           : jsc_value_new_undefined(r.context);
        webkit_script_message_reply_return_value(r.reply, value);
        g_object_unref(value);
      }
      webkit_script_message_reply_unref(r.reply);
      g_object_unref(r.context);
    }
    flush();
  }

  void Startup();
  void Activate();
  void BuildMenu();
  void CreateContext();
  WebKitWebView* CreateMainWindow(bool forAutomation);
  void ApplyPageTheme(std::string_view name);
  bool RequestClose();
  void AskBeforeClosing(std::function<void(bool discard)> answered);
  void ProbeUnloadHandlers();
  void Shutdown();
  Status Print(const std::string& pdfPath);
};

void MainWindow::Restore() {
  RunOnMain([this] {
    if (window) gtk_window_deiconify(GTK_WINDOW(window));
  });
}

void MainWindow::Focus() {
  RunOnMain([this] {
    if (window) gtk_window_present(GTK_WINDOW(window));
  });
}

namespace {

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse r;
  std::string prefix = std::string(kOrigin) + "/";
  if (!text::HasPrefix(uri, prefix)) {
    r.status = 404;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "404 page not found\n";
  } else {
    r = ServeAsset(impl->options.assets, webkit_uri_scheme_request_get_path(request));
  }
  // The bytes are static; the stream only borrows them.
  GInputStream* stream = g_memory_input_stream_new_from_data(r.body.data(), static_cast<gssize>(r.body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.status == 200 ? "OK" : "Not Found");
  std::string type(r.contentType);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

bool IsOwnURI(const char* uri) {
  return uri && (text::HasPrefix(uri, std::string(kOrigin) + "/") || std::string_view(uri) == kOrigin);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(req);
  // New windows never open; the page stays on the application's own files.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !IsOwnURI(uri)) {
    kLog.Printf("refused navigation away from the application");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The page runtime reports whether the page holds unsaved work.
gboolean OnUnsavedMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (impl->logout && impl->main && impl->main->view && IsOwnURI(webkit_web_view_get_uri(impl->main->view)))
    impl->logout->SetUnsaved(jsc_value_is_boolean(value) && jsc_value_to_boolean(value));
  JSCValue* none = jsc_value_new_undefined(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

// The page's theme ("light" or "dark"), reported by the page runtime
// whenever the root element's data-theme changes.
gboolean OnThemeMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (impl->main && impl->main->view && IsOwnURI(webkit_web_view_get_uri(impl->main->view)) && jsc_value_is_string(value)) {
    char* name = jsc_value_to_string(value);
    impl->ApplyPageTheme(name ? name : "");
    g_free(name);
  }
  JSCValue* none = jsc_value_new_undefined(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, none);
  g_object_unref(none);
  return TRUE;
}

gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (!impl->main || !impl->main->view || !IsOwnURI(webkit_web_view_get_uri(impl->main->view))) {
    webkit_script_message_reply_return_error_message(reply, "calls are only accepted from the application's pages");
    return TRUE;
  }
  // The page runtime posts the call's JSON text in pieces after its length;
  // they are joined here and parsed off the main loop.
  std::optional<std::string> text = CallText(value);
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  bool taken = impl->dispatcher->Submit([impl, text = std::move(text), reply, context]() mutable {
    bridge::Reply outcome;
    auto parsed = bridge::ParseRequest(text ? std::string_view(*text) : std::string_view());
    text.reset();  // the tree holds everything now
    if (!parsed || !parsed->is_object()) {
      outcome = bridge::Reply::Failure("invalid call: expected {id, args}");
    } else {
      auto id = parsed->find("id");
      auto args = parsed->find("args");
      std::optional<uint32_t> methodId = id == parsed->end() ? std::nullopt : bridge::ReadMethodID(*id);
      if (!methodId) {
        outcome = bridge::Reply::Failure("invalid call: id must be a method id");
      } else {
        json::Value list = args == parsed->end() || args->is_null() ? json::Value::array() : std::move(*args);
        outcome = impl->registry.Invoke(*methodId, std::move(list));
      }
    }
    impl->Push(ReplyItem{reply, context, std::move(outcome)});
  });
  if (!taken) {
    webkit_script_message_reply_return_error_message(reply, std::string(bridge::kBusyMessage).c_str());
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  return TRUE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (event == WEBKIT_LOAD_FINISHED && impl->onPageLoaded) impl->onPageLoaded();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new page starts with nothing unsaved; its runtime reports from there.
  if (impl->logout) impl->logout->SetUnsaved(false);
  bool resume;
  {
    std::lock_guard lock(impl->queueMu);
    resume = !impl->pageCommitted && !impl->queue.empty();
    impl->pageCommitted = true;
  }
  if (resume) impl->Drain();
}

// The page asks before it is left (unsaved work): the shell's question. A
// driven window leaves prompts to its driver (WebKit lets a driven page
// close without asking; see ProbeUnloadHandlers).
gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* impl = static_cast<Application::Impl*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  impl->closePending = false;  // the page answered; a later close asks again
  if (impl->options.automation) return FALSE;
  webkit_script_dialog_ref(dialog);
  impl->AskBeforeClosing([dialog](bool discard) {
    webkit_script_dialog_confirm_set_confirmed(dialog, discard);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

}  // namespace

// Main thread. Asks the page to close, so its unload handlers can keep
// unsaved work; true when the window is left to close at once instead.
bool Application::Impl::RequestClose() {
  if (!main || !main->view) return true;
  // While the question is open, closing again only brings it forward.
  if (closeQuestion) {
    gtk_window_present(GTK_WINDOW(closeQuestion));
    return false;
  }
  // A page that never answered the first request (hung) does not keep the
  // window open against a second one.
  if (closePending) return true;
  closePending = true;
  if (options.automation) ProbeUnloadHandlers();
  else webkit_web_view_try_close(main->view);
  return false;
}

// Main thread. Shows the question and reports the choice once. In a driven
// window the test hook answers it ("cancel", or anything else to close
// without saving); with no answer waiting it is cancelled, which keeps the work.
void Application::Impl::AskBeforeClosing(std::function<void(bool discard)> answered) {
  GtkWidget* question = gtk_message_dialog_new(main && main->window ? GTK_WINDOW(main->window) : nullptr, GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", "Hay cambios sin guardar");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s",
                                           "Si cierras ahora, se perderán los cambios que no guardaste.");
  gtk_dialog_add_buttons(GTK_DIALOG(question), "_Cancelar", GTK_RESPONSE_CANCEL, "Cerrar _sin guardar",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  struct Pending {
    std::function<void(bool)> answered;
  };
  g_signal_connect_data(question, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                          auto* pending = static_cast<Pending*>(data);
                          // Once, however the question was closed (a close by the window manager cancels).
                          if (auto answer = std::exchange(pending->answered, nullptr)) answer(response == GTK_RESPONSE_ACCEPT);
                          gtk_widget_destroy(GTK_WIDGET(d));
                        }),
                        new Pending{std::move(answered)},
                        +[](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
  g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     if (impl->closeQuestion == w) impl->closeQuestion = nullptr;
                   }),
                   this);
  closeQuestion = question;
  gtk_widget_show(question);
  if (!options.automation || !answers) return;
  auto answer = answers->Take("Hay cambios sin guardar");
  if (!answer) kLog.Printf("{}", answer.error().Message());
  gint response = answer && !answer->empty() ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL;
  struct Reply {
    GtkWidget* question;
    gint response;
  };
  g_object_ref(question);
  g_idle_add(+[](gpointer data) -> gboolean {
               auto* reply = static_cast<Reply*>(data);
               gtk_dialog_response(GTK_DIALOG(reply->question), reply->response);
               g_object_unref(reply->question);
               delete reply;
               return G_SOURCE_REMOVE;
             },
             new Reply{question, response});
}

// Driven windows only (WebKit closes a driven page without running its
// unload question): the shell runs the page's before-unload handlers itself
// and asks when one of them objects, as the page's own question would.
void Application::Impl::ProbeUnloadHandlers() {
  static constexpr char kProbe[] =
      "(() => { const e = new Event('beforeunload', { cancelable: true }); window.dispatchEvent(e); return e.defaultPrevented; })()";
  webkit_web_view_evaluate_javascript(
      main->view, kProbe, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool objects = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (error) {
          kLog.Printf("before-unload handlers: {}", error->message);
          g_error_free(error);
        }
        if (value) g_object_unref(value);
        impl->closePending = false;
        auto close = [impl] {
          if (impl->main && impl->main->window) gtk_widget_destroy(impl->main->window);
        };
        if (!objects) close();
        else impl->AskBeforeClosing([close](bool discard) {
          if (discard) close();
        });
      },
      this);
}

void Application::Impl::CreateContext() {
  std::string data = options.dataDirectory;
  std::string cache = options.cacheDirectory;
  if (data.empty()) data = fs::Join(fs::Join(g_get_user_config_dir(), options.name), "webview");
  if (cache.empty()) cache = fs::Join(fs::Join(g_get_user_cache_dir(), options.name), "webview");
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, kScheme, OnSchemeRequest, this, nullptr);

  content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(kPageRuntimeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "external", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::external", G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "unsaved", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::unsaved", G_CALLBACK(OnUnsavedMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "theme", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::theme", G_CALLBACK(OnThemeMessage), this);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, impl->options.name.c_str());
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          return static_cast<Impl*>(self)->CreateMainWindow(true);
                                        }),
                                        self);
                     }),
                     this);
  }
}

WebKitWebView* Application::Impl::CreateMainWindow(bool forAutomation) {
  if (!main) return nullptr;
  if (main->view) return main->view;
  const WindowOptions& o = main->options;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
  if (!o.name.empty()) gtk_widget_set_name(window, o.name.c_str());
  GdkRGBA bg{o.background.red / 255.0, o.background.green / 255.0, o.background.blue / 255.0,
             o.background.alpha / 255.0};
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = fmt::format("window {{ background-color: {}; }}", CssColour(o.background));
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, forAutomation);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            forAutomation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  webkit_web_view_set_background_color(view, &bg);
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  // A page that ended leaves only the window's colour: say why in the log.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? "it crashed"
                                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it went over its memory limit"
                                                                                              : "it was ended";
                     kLog.Printf("the page's web process ended: {}", why);
                   }),
                   nullptr);
  // The page agreed to close (no unload handler objected).
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     if (impl->main && impl->main->window) gtk_widget_destroy(impl->main->window);
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     return static_cast<Impl*>(self)->RequestClose() ? FALSE : TRUE;
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     impl->main->window = nullptr;
                     impl->main->view = nullptr;
                     if (impl->main->css) g_object_unref(impl->main->css);
                     impl->main->css = nullptr;
                   }),
                   this);
  main->window = window;
  main->view = view;
  main->css = css;

  std::string path = o.url.empty() ? "/" : o.url;
  if (path.front() != '/') path.insert(0, "/");
  webkit_web_view_load_uri(view, (std::string(kOrigin) + path).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  if (held) {
    held = false;
    g_application_release(G_APPLICATION(app));
  }
  return view;
}

void Application::Impl::ApplyPageTheme(std::string_view name) {
  std::optional<WindowTheme> theme = WindowThemeFor(name);
  if (!theme || name == pageTheme || !main || !main->window) return;
  pageTheme = std::string(name);
  if (main->css) {
    std::string rule = fmt::format("window {{ background-color: {}; }}", CssColour(theme->background));
    gtk_css_provider_load_from_data(main->css, rule.c_str(), -1, nullptr);
  }
  GdkRGBA bg{theme->background.red / 255.0, theme->background.green / 255.0, theme->background.blue / 255.0, 1.0};
  if (main->view) webkit_web_view_set_background_color(main->view, &bg);
  if (!menuCss) {
    menuCss = gtk_css_provider_new();
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(main->window), GTK_STYLE_PROVIDER(menuCss),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(menuCss, MenuCss(*theme).c_str(), -1, nullptr);
  // The rest of what GTK draws (dialogs among it) in the same light or dark.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme->dark ? TRUE : FALSE, nullptr);
}

void Application::Impl::Startup() {
  running = true;
  dispatcher = std::make_unique<bridge::Dispatcher>(registry);
  if (options.automation) {
    // Under a driver only printing to files is wanted, and the system
    // printers' backend would wake the keyring.
    g_object_set(gtk_settings_get_default(), "gtk-print-backends", "file", nullptr);
  }
  logout = std::make_unique<LogoutInhibit>(
      [this](const char* reason) -> uint32_t {
        GtkWindow* window = main && main->window ? GTK_WINDOW(main->window) : nullptr;
        guint cookie = gtk_application_inhibit(app, window, GTK_APPLICATION_INHIBIT_LOGOUT, reason);
        kLog.Printf("{}", cookie ? "logging out waits: unsaved changes" : "the desktop refused to hold logging out");
        return cookie;
      },
      [this](uint32_t cookie) {
        gtk_application_uninhibit(app, cookie);
        kLog.Printf("logging out no longer waits");
      });
  CreateContext();
  if (hasMenu) BuildMenu();
  if (options.automation) {
    // Nothing is shown until the driver's session asks for its view.
    g_application_hold(G_APPLICATION(app));
    held = true;
  }
}

void Application::Impl::Activate() {
  if (!main) return;
  if (main->window) {
    gtk_window_present(GTK_WINDOW(main->window));
    return;
  }
  if (!options.automation) CreateMainWindow(false);
}

void Application::Impl::Shutdown() {
  running = false;
  if (logout) logout->SetUnsaved(false);
  for (auto& cancel : cancelOnShutdown) cancel();
  cancelOnShutdown.clear();
  registry.RunShutdownHooks();
}

namespace {

void OnMenuAction(GSimpleAction*, GVariant*, gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

void Application::Impl::BuildMenu() {
  GActionMap* actions = G_ACTION_MAP(app);
  auto addAction = [&](std::string name, std::function<void()> fn, const std::string& accel) {
    menuActions.push_back(std::move(fn));
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(OnMenuAction), &menuActions.back());
    g_action_map_add_action(actions, G_ACTION(action));
    g_object_unref(action);
    std::string detailed = "app." + name;
    if (!accel.empty() && !IsEditorAccelerator(accel)) {
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
    }
    return detailed;
  };
  auto item = [](GMenu* section, const std::string& label, const std::string& action, const std::string& accel) {
    GMenuItem* mi = g_menu_item_new(label.c_str(), action.c_str());
    if (!accel.empty()) g_menu_item_set_attribute(mi, "accel", "s", accel.c_str());
    g_menu_append_item(section, mi);
    g_object_unref(mi);
  };
  auto withView = [this](void (*fn)(WebKitWebView*)) {
    return [this, fn] {
      if (main && main->view) fn(main->view);
    };
  };
  auto editing = [this](const char* command) {
    return [this, command] {
      if (main && main->view) webkit_web_view_execute_editing_command(main->view, command);
    };
  };
  int counter = 0;
  auto next = [&] { return "menu-" + std::to_string(counter++); };

  std::function<void(const Menu&, GMenu*)> fill;
  auto roleItems = [&](MenuRole role, GMenu* section) {
    switch (role) {
      case MenuRole::kResetZoom:
        item(section, "Actual Size", addAction(next(), withView([](WebKitWebView* v) { webkit_web_view_set_zoom_level(v, 1.0); }), "<Primary>0"), "<Primary>0");
        break;
      case MenuRole::kZoomIn:
        item(section, "Zoom In", addAction(next(), withView([](WebKitWebView* v) {
               webkit_web_view_set_zoom_level(v, std::min(5.0, webkit_web_view_get_zoom_level(v) * 1.1));
             }), "<Primary>plus"), "<Primary>plus");
        break;
      case MenuRole::kZoomOut:
        item(section, "Zoom Out", addAction(next(), withView([](WebKitWebView* v) {
               webkit_web_view_set_zoom_level(v, std::max(0.25, webkit_web_view_get_zoom_level(v) / 1.1));
             }), "<Primary>minus"), "<Primary>minus");
        break;
      case MenuRole::kToggleFullScreen:
        item(section, "Toggle Full Screen", addAction(next(), [this] {
               if (!main || !main->window) return;
               GdkWindow* w = gtk_widget_get_window(main->window);
               if (w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(GTK_WINDOW(main->window));
               else gtk_window_fullscreen(GTK_WINDOW(main->window));
             }, "F11"), "F11");
        break;
      default:
        break;
    }
  };
  auto roleMenu = [&](MenuRole role, GMenu* bar) {
    GMenu* sub = g_menu_new();
    GMenu* s1 = g_menu_new();
    GMenu* s2 = g_menu_new();
    std::string title;
    if (role == MenuRole::kAppMenu) {
      title = options.name;
      item(s1, "About " + options.name, addAction(next(), [this] {
             gtk_show_about_dialog(main && main->window ? GTK_WINDOW(main->window) : nullptr, "program-name",
                                   options.name.c_str(), "comments", options.description.c_str(), nullptr);
           }, ""), "");
      item(s2, "Quit " + options.name, addAction(next(), [this] {
             // Quitting closes the window the way its close button does.
             if (RequestClose()) g_application_quit(G_APPLICATION(app));
           }, "<Primary>q"), "<Primary>q");
    } else if (role == MenuRole::kEditMenu) {
      title = "Edit";
      // Shown with their keys, which stay with the page's editor.
      item(s1, "Undo", addAction(next(), editing(WEBKIT_EDITING_COMMAND_UNDO), "<Primary>z"), "<Primary>z");
      item(s1, "Redo", addAction(next(), editing(WEBKIT_EDITING_COMMAND_REDO), "<Primary><Shift>z"), "<Primary><Shift>z");
      item(s2, "Cut", addAction(next(), editing(WEBKIT_EDITING_COMMAND_CUT), "<Primary>x"), "<Primary>x");
      item(s2, "Copy", addAction(next(), editing(WEBKIT_EDITING_COMMAND_COPY), "<Primary>c"), "<Primary>c");
      item(s2, "Paste", addAction(next(), editing(WEBKIT_EDITING_COMMAND_PASTE), "<Primary>v"), "<Primary>v");
      item(s2, "Select All", addAction(next(), editing(WEBKIT_EDITING_COMMAND_SELECT_ALL), "<Primary>a"), "<Primary>a");
    } else if (role == MenuRole::kWindowMenu) {
      title = "Window";
      item(s1, "Minimize", addAction(next(), [this] {
             if (main && main->window) gtk_window_iconify(GTK_WINDOW(main->window));
           }, "<Primary>m"), "<Primary>m");
      item(s1, "Zoom", addAction(next(), [this] {
             if (!main || !main->window) return;
             if (gtk_window_is_maximized(GTK_WINDOW(main->window))) gtk_window_unmaximize(GTK_WINDOW(main->window));
             else gtk_window_maximize(GTK_WINDOW(main->window));
           }, ""), "");
    } else {
      GMenu* section = g_menu_new();
      roleItems(role, section);
      g_menu_append_section(bar, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      g_object_unref(s1);
      g_object_unref(s2);
      g_object_unref(sub);
      return;
    }
    g_menu_append_section(sub, nullptr, G_MENU_MODEL(s1));
    g_menu_append_section(sub, nullptr, G_MENU_MODEL(s2));
    g_menu_append_submenu(bar, title.c_str(), G_MENU_MODEL(sub));
    g_object_unref(s1);
    g_object_unref(s2);
    g_object_unref(sub);
  };
  fill = [&](const Menu& m, GMenu* target) {
    // Separators end a section; GTK draws lines between sections.
    GMenu* section = g_menu_new();
    auto close = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
        g_menu_append_section(target, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const MenuItem& it : m.Items()) {
      switch (it.kind) {
        case MenuItem::Kind::kSeparator:
          close();
          break;
        case MenuItem::Kind::kText: {
          std::string accel = it.accelerator.empty() ? "" : GtkAccelerator(it.accelerator);
          if (!it.accelerator.empty() && accel.empty()) kLog.Printf("menu: accelerator {} not understood", text::Quote(it.accelerator));
          if (IsEditorAccelerator(accel)) {
            kLog.Printf("menu: {} is left to the page's editor", text::Quote(it.accelerator));
            accel.clear();
          }
          auto click = it.onClick ? it.onClick : [] {};
          item(section, it.label, addAction(next(), click, accel), accel);
          break;
        }
        case MenuItem::Kind::kRole:
          if (it.role == MenuRole::kAppMenu || it.role == MenuRole::kEditMenu || it.role == MenuRole::kWindowMenu) {
            close();
            roleMenu(it.role, target);
          } else {
            roleItems(it.role, section);
          }
          break;
        case MenuItem::Kind::kSubmenu: {
          close();
          GMenu* sub = g_menu_new();
          fill(*it.submenu, sub);
          g_menu_append_submenu(target, it.label.c_str(), G_MENU_MODEL(sub));
          g_object_unref(sub);
          break;
        }
      }
    }
    close();
    g_object_unref(section);
  };
  GMenu* bar = g_menu_new();
  fill(menu, bar);
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

Status Application::Impl::Print(const std::string& pdfPath) {
  if (OnMainThread()) return Fail(Error("print: must not be called on the main thread"));
  return RunOnMainAndWait<Status>([this, pdfPath](std::function<void(Status)> done) {
    if (!running) {
      done(Fail(Error::Canceled()));
      return;
    }
    if (!main || !main->view) {
      done(Fail(Error("no window", Error::Kind::kPlain, std::string(bridge::kNoWindowTag))));
      return;
    }
    WebKitPrintOperation* op = webkit_print_operation_new(main->view);
    struct Pending {
      std::function<void(Status)> done;
      bool released = false;
    };
    cancelOnShutdown.push_back([done] { done(Fail(Error::Canceled())); });
    auto* pending = new Pending{done};
    auto release = [](WebKitPrintOperation* o, Pending* p) {
      if (p->released) return;
      p->released = true;
      g_object_unref(o);
    };
    g_signal_connect_data(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* err, gpointer d) {
                            static_cast<Pending*>(d)->done(Fail(Error(std::string("print: ") + err->message)));
                          }),
                          pending, nullptr, GConnectFlags(0));
    g_signal_connect_data(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* o, gpointer d) {
                            auto* p = static_cast<Pending*>(d);
                            p->done(Ok());
                            if (!p->released) {
                              p->released = true;
                              g_object_unref(o);
                            }
                          }),
                          pending, [](gpointer d, GClosure*) { delete static_cast<Pending*>(d); }, GConnectFlags(0));
    if (!pdfPath.empty()) {
      GtkPrintSettings* settings = gtk_print_settings_new();
      gtk_print_settings_set_printer(settings, "Print to File");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      gchar* uri = g_filename_to_uri(pdfPath.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
      g_free(uri);
      webkit_print_operation_set_print_settings(op, settings);
      g_object_unref(settings);
      webkit_print_operation_print(op);
      return;
    }
    if (webkit_print_operation_run_dialog(op, GTK_WINDOW(main->window)) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      done(Ok());  // the user chose not to print
      release(op, pending);
    }
  });
}

Application::Application(ApplicationOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Application::~Application() = default;

bridge::Registry& Application::Services() { return impl_->registry; }

void Application::SetMenu(Menu menu) {
  impl_->menu = std::move(menu);
  impl_->hasMenu = true;
}

void Application::OnFileOpened(std::function<void(const std::string&)> handler) {
  impl_->onFileOpened = std::move(handler);
}

void Application::OnPageLoaded(std::function<void()> handler) { impl_->onPageLoaded = std::move(handler); }

Window& Application::NewWindow(WindowOptions options) {
  impl_->main = std::make_unique<MainWindow>(impl_.get());
  impl_->main->options = std::move(options);
  return *impl_->main;
}

Status Application::Run(int argc, char** argv) {
  Impl* impl = impl_.get();
  auto flags = GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_HANDLES_OPEN);
  bool unique = !impl->options.uniqueId.empty();
  if (unique && !SessionBusReachable()) {
    kLog.Printf("no session bus: running as a separate instance");
    unique = false;
  }
  if (!unique) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  const char* id = impl->options.uniqueId.empty() || !g_application_id_is_valid(impl->options.uniqueId.c_str())
                       ? nullptr
                       : impl->options.uniqueId.c_str();
  impl->app = gtk_application_new(id, flags);
  GApplication* gapp = G_APPLICATION(impl->app);
  g_signal_connect(gapp, "startup", G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Impl*>(self)->Startup(); }), impl);
  g_signal_connect(gapp, "activate", G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Impl*>(self)->Activate(); }), impl);
  g_signal_connect(gapp, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Impl*>(self)->Shutdown(); }), impl);
  g_signal_connect(gapp, "command-line",
                   G_CALLBACK(+[](GApplication* app, GApplicationCommandLine* cmd, gpointer self) -> int {
                     auto* impl = static_cast<Impl*>(self);
                     if (!g_application_command_line_get_is_remote(cmd)) {
                       g_application_activate(app);
                       return 0;
                     }
                     int n = 0;
                     gchar** args = g_application_command_line_get_arguments(cmd, &n);
                     std::vector<std::string> list;
                     for (int i = 0; i < n; ++i) list.emplace_back(args[i]);
                     g_strfreev(args);
                     const char* cwd = g_application_command_line_get_cwd(cmd);
                     if (impl->options.onSecondInstance) impl->options.onSecondInstance(list, cwd ? cwd : "");
                     if (!impl->main || !impl->main->window) g_application_activate(app);
                     return 0;
                   }),
                   impl);
  g_signal_connect(gapp, "open",
                   G_CALLBACK(+[](GApplication* app, GFile** files, gint n, gchar*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     for (gint i = 0; i < n; ++i) {
                       gchar* path = g_file_get_path(files[i]);
                       if (impl->onFileOpened) impl->onFileOpened(path ? path : "");
                       g_free(path);
                     }
                     if (!impl->main || !impl->main->window) g_application_activate(app);
                   }),
                   impl);
  auto quit = +[](gpointer self) -> gboolean {
    g_application_quit(G_APPLICATION(static_cast<Impl*>(self)->app));
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, quit, impl);
  guint intr = g_unix_signal_add(SIGINT, quit, impl);

  int status = g_application_run(gapp, argc, argv);

  g_source_remove(term);
  g_source_remove(intr);
  // Work handed to the main loop after it stopped (a dialog asked for while
  // quitting) runs now and answers as cancelled.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  impl->registry.RunShutdownHooks();
  // Calls still running finish before their services go away.
  impl->dispatcher.reset();
  {
    // Replies nobody will read any more.
    std::lock_guard lock(impl->queueMu);
    for (auto& item : impl->queue)
      if (auto* r = std::get_if<ReplyItem>(&item)) {
        webkit_script_message_reply_unref(r->reply);
        g_object_unref(r->context);
      }
    impl->queue.clear();
  }
  if (impl->content) g_object_unref(impl->content);
  if (impl->context) g_object_unref(impl->context);
  g_object_unref(impl->app);
  impl->app = nullptr;
  if (status != 0) return Fail(Errorf("application exited with status {}", status));
  return Ok();
}

void Application::Quit() {
  RunOnMain([impl = impl_.get()] {
    if (impl->app) g_application_quit(G_APPLICATION(impl->app));
  });
}

void Application::Emit(std::string_view name, std::string dataJson) {
  impl_->Push(EventItem{std::string(name), std::move(dataJson)});
}

// Adds the filters, answers with the chosen path ("" when cancelled), and
// answers "context canceled" if the application quits first.
template <class ImplT>
void ShowChooser(ImplT* impl, GtkFileChooserNative* dialog, const std::vector<bridge::FileFilter>& filters,
                 std::function<void(Result<std::string>)> done) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.displayName.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, CaseInsensitivePattern(p).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  impl->cancelOnShutdown.push_back([done] { done(Fail(Error::Canceled())); });
  auto* heap = new std::function<void(Result<std::string>)>(done);
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
              auto& cb = *static_cast<std::function<void(Result<std::string>)>*>(data);
              std::string path;
              if (response == GTK_RESPONSE_ACCEPT) {
                gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                if (name) path = name;
                g_free(name);
              }
              cb(path);
              g_object_unref(d);
              }),
              heap, [](gpointer data, GClosure*) { delete static_cast<std::function<void(Result<std::string>)>*>(data); },
              GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

namespace {

// Shows a native file chooser attached to the main window and waits for it
// (off the main thread); a driven launch takes the test hook's answer instead.
template <typename ImplT>
Result<std::string> RunChooser(ImplT* impl, const std::string& title, GtkFileChooserAction action,
                               const char* accept, const std::vector<bridge::FileFilter>& filters,
                               std::function<void(GtkFileChooser*)> configure) {
  if (impl->answers) return impl->answers->Take(title);
  return RunOnMainAndWait<Result<std::string>>([=](std::function<void(Result<std::string>)> done) {
    if (!impl->running) {
      done(Fail(Error::Canceled()));
      return;
    }
    GtkWindow* parent = impl->main && impl->main->window ? GTK_WINDOW(impl->main->window) : nullptr;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancelar");
    configure(GTK_FILE_CHOOSER(dialog));
    ShowChooser(impl, dialog, filters, std::move(done));
  });
}

}  // namespace

Result<std::string> Application::SaveFileDialog(const bridge::SaveDialogOptions& options) {
  if (OnMainThread()) return Fail(Error("save dialog: must not be called on the main thread"));
  return RunChooser(impl_.get(), options.title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Guardar", options.filters,
                    [options](GtkFileChooser* chooser) {
                      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                      gtk_file_chooser_set_create_folders(chooser, TRUE);
                      if (!options.defaultDirectory.empty())
                        gtk_file_chooser_set_current_folder(chooser, options.defaultDirectory.c_str());
                      if (!options.defaultFilename.empty())
                        gtk_file_chooser_set_current_name(chooser, options.defaultFilename.c_str());
                    });
}

Result<std::string> Application::OpenFileDialog(const bridge::OpenDialogOptions& options) {
  if (OnMainThread()) return Fail(Error("open dialog: must not be called on the main thread"));
  return RunChooser(impl_.get(), options.title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Abrir", options.filters,
                    [options](GtkFileChooser* chooser) {
                      if (!options.defaultDirectory.empty())
                        gtk_file_chooser_set_current_folder(chooser, options.defaultDirectory.c_str());
                    });
}

Status Application::PrintCurrentWindow() { return impl_->Print(""); }

Status Application::PrintCurrentWindowToPDF(const std::string& path) {
  if (path.empty()) return Fail(Error("print: empty output path"));
  return impl_->Print(path);
}

}  // namespace nuvra::shell
