// What the pieces of the desktop shell share: the application's state
// (Application::Impl), its main window, and the hops onto the main loop.
// Internal to internal/shell; the parts are application.cpp (the life
// cycle), web_view.cpp, menu_bar.cpp, printing.cpp and file_chooser.cpp.
#pragma once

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
#include "internal/bridge/idle_trim.h"
#include "internal/bridge/long_text.h"
#include "internal/shell/dialog_answers.h"
#include "internal/shell/logout_inhibit.h"
#include "internal/shell/page_full_screen.h"
#include "internal/shell/page_runtime.h"
#include "nuvra-shared/base/fs.h"
#include "nuvra-shared/base/log.h"
#include "nuvra-shared/base/text.h"

namespace nuvra::shell {

inline const log::Logger kLog("shell");

// Runs fn on the main loop (at once when already there).
inline void RunOnMain(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

inline bool OnMainThread() { return g_main_context_is_owner(g_main_context_default()); }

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

// A call's outcome as the page runtime takes it (page_runtime.h): the
// result's JSON text in pieces and, apart from it, unescaped, the texts of
// long members (a document) that the text holds as "", by their keys.
struct Answer {
  std::optional<std::string> error;
  ErrorCode code = ErrorCode::kNone;
  bool nothing = false;  // the method answers nothing
  std::vector<std::string> text;
  std::vector<std::pair<std::string, std::vector<std::string>>> kept;
};
// The text a failed call is rejected with: {"error","code"} as JSON, which
// the page runtime reads back into the Error it rejects with (web_view.cpp).
std::string RejectionText(std::string_view message, ErrorCode code);
// Encodes a reply on the calling thread (web_view.cpp).
Answer AnswerFor(bridge::Reply reply);
// The answer as the page runtime's value, its pieces let go of as they are
// copied (web_view.cpp). Main thread.
JSCValue* AnswerValue(JSCContext* context, Answer& answer);

struct EventItem {
  std::string name;
  std::string data;
};
struct ReplyItem {
  WebKitScriptMessageReply* reply;  // referenced
  JSCContext* context;              // referenced
  Answer answer;
};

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
  // The allocator keeps what calls free for the next (the launcher's
  // settings) and gives it back once calls have stopped a moment.
  bridge::IdleTrim idleTrim{std::chrono::seconds(1)};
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
      if (r.answer.error) {
        webkit_script_message_reply_return_error_message(r.reply, RejectionText(*r.answer.error, r.answer.code).c_str());
      } else {
        JSCValue* value = AnswerValue(r.context, r.answer);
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
  // The user's answer to the question before unsaved work is lost.
  enum class CloseAnswer { kCancel, kDiscard, kSave };
  void AskBeforeClosing(std::function<void(CloseAnswer)> answered);
  // The page saves each unsaved document in turn and closes the window
  // itself once none is left (a cancelled save keeps it open).
  void AskPageToSaveAndClose();
  void ProbeUnloadHandlers();
  void Shutdown();
  Status Print(const std::string& pdfPath);
};

}  // namespace nuvra::shell
