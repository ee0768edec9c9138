// The GtkApplication's life cycle: one instance per session bus (a second
// launch hands over its arguments), start-up, activation, shut-down and the
// run of the main loop; the public face of the application.
#include "internal/shell/application.h"

#include "internal/shell/application_internal.h"

namespace nuvra::shell {
namespace {

bool SessionBusReachable() {
  // A set address is believed without connecting; an empty one counts as unset and leads to the
  // socket check.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The per-user bus of systemd, which GLib finds without the variable.
  std::string socket = std::string(g_get_user_runtime_dir()) + "/bus";
  struct stat st{};
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// Handles "startup", which GApplication emits in the primary instance before any activation. A
// launch that merely hands over to a running instance does not get here, so its dispatcher and
// logout stay null.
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
        // The window may not exist yet; GTK accepts null here. A cookie of 0 means the request was
        // refused.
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
  // The menu is read at this point, so SetMenu has to come before Run to have an effect here.
  if (hasMenu) BuildMenu();
  if (options.automation) {
    // Nothing is shown until the driver's session asks for its view.
    g_application_hold(G_APPLICATION(app));
    // The hold keeps the main loop alive while there is no window; the flag records that it was
    // taken.
    held = true;
  }
}

// Does nothing until NewWindow has described a window. An existing window is brought to the front;
// otherwise it is created, except under automation, where activation alone shows nothing.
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
  // Comes while app is still alive, since the callback that lifts the inhibition uses it. logout
  // is null if start-up never ran.
  if (logout) logout->SetUnsaved(false);
  for (auto& cancel : cancelOnShutdown) cancel();
  cancelOnShutdown.clear();
  // Run calls the hooks once more after draining the loop, so changes to them must allow for both
  // calls.
  registry.RunShutdownHooks();
}

Application::Application(ApplicationOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Application::~Application() = default;

bridge::Registry& Application::Services() { return impl_->registry; }

void Application::SetMenu(Menu menu) {
  impl_->menu = std::move(menu);
  // Kept apart from the menu itself, so that an empty menu still counts as one that was set.
  impl_->hasMenu = true;
}

void Application::OnFileOpened(std::function<void(const std::string&)> handler) {
  impl_->onFileOpened = std::move(handler);
}

void Application::OnPageLoaded(std::function<void()> handler) { impl_->onPageLoaded = std::move(handler); }

Window& Application::NewWindow(WindowOptions options) {
  // Replaces any earlier main window object, so a reference from a previous call is no longer
  // valid. The application owns the new one.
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
  // Without a bus to register on, a unique start would have nothing to find other instances with;
  // this flag makes the process its own primary instance.
  if (!unique) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  // An empty or malformed id becomes null, which GTK accepts as an application without an id.
  const char* id = impl->options.uniqueId.empty() || !g_application_id_is_valid(impl->options.uniqueId.c_str())
                       ? nullptr
                       : impl->options.uniqueId.c_str();
  impl->app = gtk_application_new(id, flags);
  GApplication* gapp = G_APPLICATION(impl->app);
  // The plus turns the lambda, which captures nothing, into the plain function pointer GLib needs;
  // impl travels as the user data instead.
  g_signal_connect(gapp, "startup", G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Impl*>(self)->Startup(); }), impl);
  g_signal_connect(gapp, "activate", G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Impl*>(self)->Activate(); }), impl);
  g_signal_connect(gapp, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Impl*>(self)->Shutdown(); }), impl);
  g_signal_connect(gapp, "command-line",
                   G_CALLBACK(+[](GApplication* app, GApplicationCommandLine* cmd, gpointer self) -> int {
                     auto* impl = static_cast<Impl*>(self);
                     // Our own launch: the arguments are not passed to onSecondInstance, the
                     // application is just activated. The value returned becomes the launching
                     // process's exit status.
                     if (!g_application_command_line_get_is_remote(cmd)) {
                       g_application_activate(app);
                       return 0;
                     }
                     int n = 0;
                     // These belong to the other launch but are handled in this process. The array
                     // is ours to free, so the strings are copied first.
                     gchar** args = g_application_command_line_get_arguments(cmd, &n);
                     std::vector<std::string> list;
                     for (int i = 0; i < n; ++i) list.emplace_back(args[i]);
                     g_strfreev(args);
                     const char* cwd = g_application_command_line_get_cwd(cmd);
                     if (impl->options.onSecondInstance) impl->options.onSecondInstance(list, cwd ? cwd : "");
                     // Activates only when no window exists; raising an existing one is left to
                     // onSecondInstance.
                     if (!impl->main || !impl->main->window) g_application_activate(app);
                     return 0;
                   }),
                   impl);
  g_signal_connect(gapp, "open",
                   G_CALLBACK(+[](GApplication* app, GFile** files, gint n, gchar*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     for (gint i = 0; i < n; ++i) {
                       // Null for a file without a local path, in which case the handler receives
                       // an empty string.
                       gchar* path = g_file_get_path(files[i]);
                       if (impl->onFileOpened) impl->onFileOpened(path ? path : "");
                       g_free(path);
                     }
                     if (!impl->main || !impl->main->window) g_application_activate(app);
                   }),
                   impl);
  // Runs from the main loop rather than in a signal handler, so calling GLib is allowed. Returning
  // G_SOURCE_CONTINUE keeps the source installed; the g_source_remove calls after the loop need it
  // to exist still.
  auto quit = +[](gpointer self) -> gboolean {
    g_application_quit(G_APPLICATION(static_cast<Impl*>(self)->app));
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, quit, impl);
  guint intr = g_unix_signal_add(SIGINT, quit, impl);

  // Blocks until the application quits. In a launch that hands over to a running instance it
  // returns the status that instance answered with.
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
        // A queued reply owns a reference to the reply and to its context; both are given back
        // here because nothing will send it now.
        webkit_script_message_reply_unref(r->reply);
        g_object_unref(r->context);
      }
    impl->queue.clear();
  }
  if (impl->content) g_object_unref(impl->content);
  if (impl->context) g_object_unref(impl->context);
  g_object_unref(impl->app);
  // Cleared so that a Quit carried out after the run finds no application and does nothing.
  impl->app = nullptr;
  if (status != 0) return Fail(Errorf("application exited with status {}", status));
  return Ok();
}

void Application::Quit() {
  // The work captures the bare impl pointer, so the Application must outlive it. A Quit carried
  // out before Run has created app is ignored.
  RunOnMain([impl = impl_.get()] {
    if (impl->app) g_application_quit(G_APPLICATION(impl->app));
  });
}

void Application::Emit(std::string_view name, std::string dataJson) {
  // The name is copied because the caller's view may end before the queued event is delivered.
  impl_->Push(EventItem{std::string(name), std::move(dataJson)});
}

}  // namespace nuvra::shell
