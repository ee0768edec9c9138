// The application menu as plain data: own items (label, accelerator, click
// handler) and the shell's standard roles, which act natively. The shell
// turns it into a GTK menu bar. Accelerators use the notation
// "CmdOrCtrl+Shift+s" (CmdOrCtrl is Control here, OptionOrAlt is Alt).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::shell {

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

// "CmdOrCtrl+Shift+s" -> "<Primary><Shift>s"; empty for one that cannot be read.
std::string GtkAccelerator(std::string_view accelerator);

// Shortcuts the page's editor owns (undo, redo, cut, copy, paste, select
// all); the menu never registers them, so they reach the page.
bool IsEditorAccelerator(std::string_view gtkAccelerator);

}  // namespace nuvra::shell
