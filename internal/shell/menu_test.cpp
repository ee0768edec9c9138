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

TEST(Menu, Structure) {
  Menu bar;
  bar.AddRole(MenuRole::kAppMenu);
  int clicks = 0;
  Menu& file = bar.AddSubmenu("File");
  file.AddText("Guardar", "CmdOrCtrl+s", [&] { ++clicks; });
  file.AddSeparator();
  file.AddText("Exportar a DOCX\u2026", "", [&] { clicks += 10; });
  ASSERT_EQ(bar.Items().size(), 2u);
  EXPECT_EQ(bar.Items()[0].kind, MenuItem::Kind::kRole);
  const Menu& sub = *bar.Items()[1].submenu;
  ASSERT_EQ(sub.Items().size(), 3u);
  EXPECT_EQ(sub.Items()[1].kind, MenuItem::Kind::kSeparator);
  sub.Items()[0].onClick();
  sub.Items()[2].onClick();
  EXPECT_EQ(clicks, 11);
}

}  // namespace
}  // namespace nuvra::shell
