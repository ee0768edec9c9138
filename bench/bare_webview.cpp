// The yardstick for the window's cold start: a bare GTK window with one
// WebKit view loading a small static page, nothing else.
//
// Plain launch: prints "loaded <epoch ms>" when the page has finished
// loading, then quits. With --automation it is started and driven by
// WebKitWebDriver exactly as the application is (its view is made for the
// driver's session and it stays open until it is closed or terminated), so
// both windows can be timed the same way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Nuvra</title></head>"
    "<body style=\"background:#1b2636;color:#fff;font-family:sans-serif\"><h1>Hola</h1>"
    "<p>Una página estática para medir el arranque.</p></body></html>";

bool automation = false;

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::printf("loaded %lld\n", static_cast<long long>(ms));
  std::fflush(stdout);
  if (!automation) gtk_main_quit();
}

WebKitWebView* OpenWindow(WebKitWebContext* context) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 960);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                            automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "nuvra://bench/");
  gtk_widget_show_all(window);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  for (int i = 1; i < argc; i++) automation = automation || std::strcmp(argv[i], "--automation") == 0;
  WebKitWebContext* context = webkit_web_context_get_default();
  if (!automation) {
    OpenWindow(context);
  } else {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "bare_webview");
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer ctx) {
                                          return OpenWindow(static_cast<WebKitWebContext*>(ctx));
                                        }),
                                        webkit_web_context_get_default());
                     }),
                     nullptr);
  }
  gtk_main();
  return 0;
}
