// The yardstick for the window's cold start: a bare GTK window with one
// WebKit view loading a small static page, nothing else. Prints
// "loaded <epoch ms>" when the page has finished loading, then quits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Nuvra</title></head>"
    "<body style=\"background:#1b2636;color:#fff;font-family:sans-serif\"><h1>Hola</h1>"
    "<p>Una página estática para medir el arranque.</p></body></html>";

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::printf("loaded %lld\n", static_cast<long long>(ms));
  std::fflush(stdout);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 960);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "nuvra://bench/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
