#include "internal/platform/menu/menu.h"

namespace nuvra::platform::menu {
namespace {

void addFrontendMenuItem(shell::Menu& submenu, bridge::Events& events, std::string label, std::string accelerator,
                         std::string actionId) {
  submenu.AddText(std::move(label), std::move(accelerator),
                  [&events, id = std::move(actionId)] { bridge::EmitValue(events, "nuvra:menu-action", id); });
}

}  // namespace

shell::Menu New(bridge::Events& events) {
  using shell::MenuRole;
  shell::Menu bar;
  bar.AddRole(MenuRole::kAppMenu);

  shell::Menu& file = bar.AddSubmenu("File");
  addFrontendMenuItem(file, events, "Nuevo documento", "CmdOrCtrl+n", "new-document");
  addFrontendMenuItem(file, events, "Abrir…", "CmdOrCtrl+o", "open-document");
  file.AddSeparator();
  addFrontendMenuItem(file, events, "Guardar", "CmdOrCtrl+s", "save");
  addFrontendMenuItem(file, events, "Guardar como…", "CmdOrCtrl+Shift+s", "save-as");
  file.AddSeparator();
  addFrontendMenuItem(file, events, "Exportar a PDF…", "CmdOrCtrl+p", "export-pdf");
  addFrontendMenuItem(file, events, "Exportar a DOCX…", "", "export-docx");
  addFrontendMenuItem(file, events, "Exportar a PPTX…", "CmdOrCtrl+Shift+p", "export-pptx");
  file.AddSeparator();
  addFrontendMenuItem(file, events, "Configurar página…", "CmdOrCtrl+OptionOrAlt+p", "page-setup");

  bar.AddRole(MenuRole::kEditMenu);

  shell::Menu& view = bar.AddSubmenu("View");
  addFrontendMenuItem(view, events, "Inicio", "", "home");
  addFrontendMenuItem(view, events, "Buscar…", "CmdOrCtrl+f", "find");
  addFrontendMenuItem(view, events, "Buscar y reemplazar…", "CmdOrCtrl+OptionOrAlt+f", "replace");
  view.AddSeparator();
  addFrontendMenuItem(view, events, "Mostrar/ocultar reglas", "CmdOrCtrl+r", "toggle-rulers");
  view.AddSeparator();
  view.AddRole(MenuRole::kResetZoom);
  view.AddRole(MenuRole::kZoomIn);
  view.AddRole(MenuRole::kZoomOut);
  view.AddSeparator();
  view.AddRole(MenuRole::kToggleFullScreen);

  bar.AddRole(MenuRole::kWindowMenu);

  shell::Menu& help = bar.AddSubmenu("Help");
  addFrontendMenuItem(help, events, "Buscar actualizaciones…", "", "check-updates");
  help.AddSeparator();
  addFrontendMenuItem(help, events, "Atajos de teclado", "", "keyboard-shortcuts");
  return bar;
}

}  // namespace nuvra::platform::menu
