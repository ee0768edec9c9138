// The menu model in GTK's terms: accelerators in GTK notation, and the
// editor's own shortcuts the menu must leave to the page.
#pragma once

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

}  // namespace nuvra::shell
