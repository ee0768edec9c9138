/*
 * Checks the translation of the menu's portable shortcuts into GTK accelerators, the test that
 * tells the editor's own keys from the rest, and the choice of language for the standard labels.
 * The first two meet in a walk over the real application menu, where each shortcut is translated
 * and the result is tested against the editor's keys. The cases are independent and need no
 * window.
 */
#include "internal/shell/menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvra::shell {
namespace {

TEST(GtkAccelerator, Notation) {
  // An empty result means no translation: an unknown modifier (Hyper), a missing key after the
  // plus sign, or an unknown key name (Banana). Letters come out in lower case because Shift is
  // written separately, so "CmdOrCtrl+Shift+P" gives "<Primary><Shift>p".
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
  // The callback does nothing because the menu is only read here, never activated.
  Menu bar = platform::menu::New([](std::string_view) {});
  for (const auto& top : bar.Items()) {
    // Only direct children of top-level submenus are checked; a deeper submenu would need a
    // further loop.
    if (top.kind != MenuItem::Kind::kSubmenu) continue;
    for (const auto& item : top.submenu->Items()) {
      if (item.accelerator.empty()) continue;
      std::string gtk = GtkAccelerator(item.accelerator);
      EXPECT_FALSE(gtk.empty()) << item.accelerator;
      EXPECT_FALSE(IsEditorAccelerator(gtk)) << item.accelerator;
    }
  }
}

TEST(StandardLabels, FollowTheUsersLanguage) {
  using List = std::vector<std::string_view>;
  // Lists run from most to least preferred. Territory, encoding and modifier don't prevent a
  // match, so "es_MX.utf8@euro" gives "Editar"; English listed before Spanish wins, and "C" or an
  // empty list gives English.
  const std::pair<List, const char*> cases[] = {
      {{"es_ES.UTF-8", "es_ES", "es.UTF-8", "es", "C"}, "Editar"},
      {{"es_MX.utf8@euro", "C"}, "Editar"},
      // A language without labels gives way to the next one the user listed.
      {{"fr_FR.UTF-8", "fr", "es_ES", "es", "C"}, "Editar"},
      {{"en_GB.UTF-8", "en", "es", "C"}, "Edit"},
      {{"C"}, "Edit"},
      {{}, "Edit"},
  };
  for (const auto& [languages, edit] : cases) EXPECT_EQ(StandardLabels(languages, "Nuvra").edit, edit) << languages.front();

  List spanishDesktop{"es_ES.UTF-8", "es", "C"};
  StandardMenuLabels es = StandardLabels(spanishDesktop, "Nuvra");
  EXPECT_EQ((std::vector<std::string>{es.undo, es.redo, es.cut, es.copy, es.paste, es.selectAll}),
            (std::vector<std::string>{"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar", "Seleccionar todo"}));
  EXPECT_EQ(es.window, "Ventana");
  EXPECT_EQ(es.quit, "Salir de Nuvra");
}

}  // namespace
}  // namespace nuvra::shell
