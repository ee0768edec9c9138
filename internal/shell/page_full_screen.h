// The page's full screen (the HTML Fullscreen API, used by the presenter) is
// the window's: while the page shows full screen the window covers the
// screen without its menu bar; leaving brings both back. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace nuvra::shell {

void FollowPageFullScreen(GtkApplicationWindow* window, WebKitWebView* view);

}  // namespace nuvra::shell
