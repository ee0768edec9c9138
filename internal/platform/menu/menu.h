// The application menu as plain data: own items (label, accelerator, click
// handler) and the shell's standard roles, which act natively; the shell
// turns it into a native menu bar. Accelerators use the notation
// "CmdOrCtrl+Shift+s" (CmdOrCtrl is Control here, OptionOrAlt is Alt).
// New() builds the application's menu bar, whose own items only tell the
// page which command the user chose by calling `emit` with the action id.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::platform::menu {

enum class MenuRole {
  kAppMenu,     // about, quit (a whole menu)
  kEditMenu,    // undo, redo, cut, copy, paste, select all (a whole menu)
  kWindowMenu,  // minimise, zoom (a whole menu)
  kResetZoom,
  kZoomIn,
  kZoomOut,
  kToggleFullScreen,
};

class Menu;

struct MenuItem {
  enum class Kind { kText, kSeparator, kRole, kSubmenu };
  Kind kind = Kind::kText;
  std::string label;
  std::string accelerator;
  std::function<void()> onClick;
  MenuRole role = MenuRole::kAppMenu;
  std::shared_ptr<Menu> submenu;
};

class Menu {
 public:
  // Adds a submenu and returns it for filling.
  Menu& AddSubmenu(std::string label);
  // An own item; `accelerator` may be empty. onClick runs on the main thread.
  void AddText(std::string label, std::string accelerator, std::function<void()> onClick);
  void AddSeparator();
  void AddRole(MenuRole role);
  const std::vector<MenuItem>& Items() const { return items_; }

 private:
  std::vector<MenuItem> items_;
};

// Called on the main thread with the chosen item's action id.
using Emit = std::function<void(std::string_view actionId)>;

// The menu bar of the application.
Menu New(Emit emit);

}  // namespace nuvra::platform::menu
