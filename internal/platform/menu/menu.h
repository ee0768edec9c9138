// The application menu: the shell's standard menus plus the application's
// own items, which only tell the page which command the user chose by
// sending "nuvra:menu-action" with the item's action id.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/bridge/app.h"
#include "internal/shell/menu.h"

namespace nuvra::platform::menu {

// The menu bar; every own item emits through `events`, which must outlive it.
shell::Menu New(bridge::Events& events);

}  // namespace nuvra::platform::menu
