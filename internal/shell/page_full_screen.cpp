#include "internal/shell/page_full_screen.h"

#include <gdk/gdkx.h>

namespace nuvra::shell {

namespace {

// Where the window was before it covered the screen by itself.
struct Windowed {
  int x = 0, y = 0, width = 0, height = 0;
};

constexpr char kWindowedKey[] = "nuvra-windowed";

// Without a window manager that does full screen (a bare X server) nobody
// acts on the request, so the window covers its monitor itself.
bool NobodyDoesFullScreen(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  return GDK_IS_X11_SCREEN(screen) &&
         !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

void CoverMonitor(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdkWindow) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdkWindow), gdkWindow);
  if (!monitor) return;
  auto* before = new Windowed;
  gtk_window_get_position(window, &before->x, &before->y);
  gtk_window_get_size(window, &before->width, &before->height);
  g_object_set_data_full(G_OBJECT(window), kWindowedKey, before, [](gpointer p) { delete static_cast<Windowed*>(p); });
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  gtk_window_move(window, area.x, area.y);
  gtk_window_resize(window, area.width, area.height);
}

void Uncover(GtkWindow* window) {
  auto* before = static_cast<Windowed*>(g_object_get_data(G_OBJECT(window), kWindowedKey));
  if (!before) return;
  gtk_window_move(window, before->x, before->y);
  gtk_window_resize(window, before->width, before->height);
  g_object_set_data(G_OBJECT(window), kWindowedKey, nullptr);
}

// FALSE: WebKit's own handler then asks the window manager for full screen.
gboolean Enter(WebKitWebView*, gpointer w) {
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w), FALSE);
  if (NobodyDoesFullScreen(GTK_WIDGET(w))) CoverMonitor(GTK_WINDOW(w));
  return FALSE;
}

gboolean Leave(WebKitWebView*, gpointer w) {
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w), TRUE);
  Uncover(GTK_WINDOW(w));
  return FALSE;
}

}  // namespace

void FollowPageFullScreen(GtkApplicationWindow* window, WebKitWebView* view) {
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(Enter), window);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(Leave), window);
}

}  // namespace nuvra::shell
