#include "internal/platform/menu/menu.h"

#include <gtest/gtest.h>

#include <mutex>

namespace nuvra::platform::menu {
namespace {

struct Recorder : bridge::Events {
  std::vector<std::pair<std::string, std::string>> events;
  void Emit(std::string_view name, std::string dataJson) override { events.emplace_back(name, dataJson); }
};

// One line per entry: "Menu/label|accelerator|action" for own items, the
// role or separator otherwise; the action is what a click emits.
std::vector<std::string> Flatten(const shell::Menu& menu, Recorder& recorder, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& item : menu.Items()) {
    switch (item.kind) {
      case shell::MenuItem::Kind::kSeparator: out.push_back(prefix + "---"); break;
      case shell::MenuItem::Kind::kRole: out.push_back(prefix + "role " + std::to_string(int(item.role))); break;
      case shell::MenuItem::Kind::kSubmenu: {
        auto sub = Flatten(*item.submenu, recorder, item.label + "/");
        out.insert(out.end(), sub.begin(), sub.end());
        break;
      }
      case shell::MenuItem::Kind::kText: {
        recorder.events.clear();
        item.onClick();
        std::string action = recorder.events.size() == 1 && recorder.events[0].first == "nuvra:menu-action"
                                 ? recorder.events[0].second
                                 : "<none>";
        out.push_back(prefix + item.label + "|" + item.accelerator + "|" + action);
        break;
      }
    }
  }
  return out;
}

TEST(ApplicationMenu, ItemsAcceleratorsAndActions) {
  Recorder recorder;
  shell::Menu bar = New(recorder);
  std::vector<std::string> want = {
      "role 0",
      "File/Nuevo documento|CmdOrCtrl+n|\"new-document\"",
      "File/Abrir…|CmdOrCtrl+o|\"open-document\"",
      "File/---",
      "File/Guardar|CmdOrCtrl+s|\"save\"",
      "File/Guardar como…|CmdOrCtrl+Shift+s|\"save-as\"",
      "File/---",
      "File/Exportar a PDF…|CmdOrCtrl+p|\"export-pdf\"",
      "File/Exportar a DOCX…||\"export-docx\"",
      "File/Exportar a PPTX…|CmdOrCtrl+Shift+p|\"export-pptx\"",
      "File/---",
      "File/Configurar página…|CmdOrCtrl+OptionOrAlt+p|\"page-setup\"",
      "role 1",
      "View/Inicio||\"home\"",
      "View/Buscar…|CmdOrCtrl+f|\"find\"",
      "View/Buscar y reemplazar…|CmdOrCtrl+OptionOrAlt+f|\"replace\"",
      "View/---",
      "View/Mostrar/ocultar reglas|CmdOrCtrl+r|\"toggle-rulers\"",
      "View/---",
      "View/role 3",
      "View/role 4",
      "View/role 5",
      "View/---",
      "View/role 6",
      "role 2",
      "Help/Buscar actualizaciones…||\"check-updates\"",
      "Help/---",
      "Help/Atajos de teclado||\"keyboard-shortcuts\"",
  };
  EXPECT_EQ(Flatten(bar, recorder, ""), want);
}

TEST(ApplicationMenu, AcceleratorsBecomeGtkOnesAndLeaveTheEditorAlone) {
  Recorder recorder;
  shell::Menu bar = New(recorder);
  for (const auto& top : bar.Items()) {
    if (top.kind != shell::MenuItem::Kind::kSubmenu) continue;
    for (const auto& item : top.submenu->Items()) {
      if (item.accelerator.empty()) continue;
      std::string gtk = shell::GtkAccelerator(item.accelerator);
      EXPECT_FALSE(gtk.empty()) << item.accelerator;
      EXPECT_FALSE(shell::IsEditorAccelerator(gtk)) << item.accelerator;
    }
  }
  EXPECT_EQ(shell::GtkAccelerator("CmdOrCtrl+Shift+p"), "<Primary><Shift>p");
}

}  // namespace
}  // namespace nuvra::platform::menu
