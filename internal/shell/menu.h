// The menu model in GTK's terms: accelerators in GTK notation, and the
// editor's own shortcuts the menu must leave to the page.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/platform/menu/menu.h"

namespace nuvra::shell {

using platform::menu::Menu;
using platform::menu::MenuItem;
using platform::menu::MenuRole;

// "CmdOrCtrl+Shift+s" -> "<Primary><Shift>s"; empty for one that cannot be read.
std::string GtkAccelerator(std::string_view accelerator);

// Shortcuts the page's editor owns (undo, redo, cut, copy, paste, select
// all); the menu never registers them, so they reach the page.
bool IsEditorAccelerator(std::string_view gtkAccelerator);

// The labels of the shell's standard menus and entries (application, edit,
// window, zoom and full screen), which a desktop shows in its user's
// language: Spanish for a Spanish desktop, English otherwise.
struct StandardMenuLabels {
  std::string about, quit;
  std::string edit, undo, redo, cut, copy, paste, selectAll;
  std::string window, minimize, zoom;
  std::string actualSize, zoomIn, zoomOut, toggleFullScreen;
};

// `languages` in the order the user prefers them, as GLib lists them
// ("es_ES.UTF-8", "es_ES", "es", "C"); the first one with labels decides.
StandardMenuLabels StandardLabels(std::span<const std::string_view> languages, std::string_view appName);

}  // namespace nuvra::shell
