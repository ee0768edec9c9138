#include "internal/shell/menu.h"

#include <gtest/gtest.h>

namespace nuvra::shell {
namespace {

TEST(GtkAccelerator, Notation) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+n", "<Primary>n"},
      {"CmdOrCtrl+Shift+s", "<Primary><Shift>s"},
      {"CmdOrCtrl+Shift+P", "<Primary><Shift>p"},
      {"CmdOrCtrl+OptionOrAlt+p", "<Primary><Alt>p"},
      {"CmdOrCtrl+OptionOrAlt+f", "<Primary><Alt>f"},
      {"Ctrl+Plus", "<Primary>plus"},
      {"CmdOrCtrl+0", "<Primary>0"},
      {"F11", "F11"},
      {"Shift+Escape", "<Shift>Escape"},
      {"Hyper+x", ""},
      {"CmdOrCtrl+", ""},
      {"CmdOrCtrl+Banana", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GtkAccelerator(in), out) << in;
}

TEST(GtkAccelerator, EditorKeysStayWithThePage) {
  for (const char* a : {"CmdOrCtrl+c", "CmdOrCtrl+v", "CmdOrCtrl+x", "CmdOrCtrl+z", "CmdOrCtrl+a", "CmdOrCtrl+Shift+z",
                        "CmdOrCtrl+y"})
    EXPECT_TRUE(IsEditorAccelerator(GtkAccelerator(a))) << a;
  for (const char* a : {"CmdOrCtrl+s", "CmdOrCtrl+Shift+p", "CmdOrCtrl+r", "CmdOrCtrl+f"})
    EXPECT_FALSE(IsEditorAccelerator(GtkAccelerator(a))) << a;
}

// The application menu's shortcuts all exist in GTK and none takes a key
// from the editor.
TEST(GtkAccelerator, ApplicationMenuLeavesTheEditorAlone) {
  Menu bar = platform::menu::New([](std::string_view) {});
  for (const auto& top : bar.Items()) {
    if (top.kind != MenuItem::Kind::kSubmenu) continue;
    for (const auto& item : top.submenu->Items()) {
      if (item.accelerator.empty()) continue;
      std::string gtk = GtkAccelerator(item.accelerator);
      EXPECT_FALSE(gtk.empty()) << item.accelerator;
      EXPECT_FALSE(IsEditorAccelerator(gtk)) << item.accelerator;
    }
  }
}

}  // namespace
}  // namespace nuvra::shell
