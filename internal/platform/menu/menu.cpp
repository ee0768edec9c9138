/*
 * Builds the menu bar as a tree of items: text, separators, submenus and roles. New fills it from
 * top to bottom, and items stand in the order they were added. Choosing a text item calls emit
 * with its action id, while role items carry only a MenuRole and no callback.
 */
#include "internal/platform/menu/menu.h"

namespace nuvra::platform::menu {

Menu& Menu::AddSubmenu(std::string label) {
  MenuItem item;
  item.kind = MenuItem::Kind::kSubmenu;
  item.label = std::move(label);
  item.submenu = std::make_shared<Menu>();
  items_.push_back(std::move(item));
  // The submenu lives on the heap behind a shared_ptr, so this reference stays good when later
  // items make items_ reallocate.
  return *items_.back().submenu;
}

void Menu::AddText(std::string label, std::string accelerator, std::function<void()> onClick) {
  MenuItem item;
  item.label = std::move(label);
  item.accelerator = std::move(accelerator);
  item.onClick = std::move(onClick);
  items_.push_back(std::move(item));
}

void Menu::AddSeparator() {
  MenuItem item;
  item.kind = MenuItem::Kind::kSeparator;
  items_.push_back(std::move(item));
}

void Menu::AddRole(MenuRole role) {
  MenuItem item;
  item.kind = MenuItem::Kind::kRole;
  item.role = role;
  items_.push_back(std::move(item));
}

namespace {

void addFrontendMenuItem(Menu& submenu, const Emit& emit, std::string label, std::string accelerator,
                         std::string actionId) {
  // The lambda holds its own copies of emit and the id, because it runs long after New and its
  // parameter are gone.
  submenu.AddText(std::move(label), std::move(accelerator), [emit, id = std::move(actionId)] { emit(id); });
}

}  // namespace

Menu New(Emit emit) {
  Menu bar;
  bar.AddRole(MenuRole::kAppMenu);

  Menu& file = bar.AddSubmenu("File");
  // The id is what emit receives, so a label can change freely but an id must change together with
  // whatever handles it.
  addFrontendMenuItem(file, emit, "Nuevo documento", "CmdOrCtrl+n", "new-document");
  addFrontendMenuItem(file, emit, "Abrir…", "CmdOrCtrl+o", "open-document");
  file.AddSeparator();
  addFrontendMenuItem(file, emit, "Guardar", "CmdOrCtrl+s", "save");
  addFrontendMenuItem(file, emit, "Guardar como…", "CmdOrCtrl+Shift+s", "save-as");
  file.AddSeparator();
  addFrontendMenuItem(file, emit, "Exportar a PDF…", "CmdOrCtrl+p", "export-pdf");
  addFrontendMenuItem(file, emit, "Exportar a DOCX…", "", "export-docx");
  addFrontendMenuItem(file, emit, "Exportar a PPTX…", "CmdOrCtrl+Shift+p", "export-pptx");
  file.AddSeparator();
  // Three items use the "p" key and differ only in their modifiers, so a new shortcut must be
  // checked against the whole bar.
  addFrontendMenuItem(file, emit, "Configurar página…", "CmdOrCtrl+OptionOrAlt+p", "page-setup");

  bar.AddRole(MenuRole::kEditMenu);

  Menu& view = bar.AddSubmenu("View");
  addFrontendMenuItem(view, emit, "Inicio", "", "home");
  addFrontendMenuItem(view, emit, "Buscar…", "CmdOrCtrl+f", "find");
  addFrontendMenuItem(view, emit, "Buscar y reemplazar…", "CmdOrCtrl+OptionOrAlt+f", "replace");
  view.AddSeparator();
  addFrontendMenuItem(view, emit, "Mostrar/ocultar reglas", "CmdOrCtrl+r", "toggle-rulers");
  view.AddSeparator();
  view.AddRole(MenuRole::kResetZoom);
  view.AddRole(MenuRole::kZoomIn);
  view.AddRole(MenuRole::kZoomOut);
  view.AddSeparator();
  view.AddRole(MenuRole::kToggleFullScreen);

  bar.AddRole(MenuRole::kWindowMenu);

  Menu& help = bar.AddSubmenu("Help");
  addFrontendMenuItem(help, emit, "Buscar actualizaciones…", "", "check-updates");
  help.AddSeparator();
  addFrontendMenuItem(help, emit, "Atajos de teclado", "", "keyboard-shortcuts");
  // file, view and help refer to heap objects that the returned bar keeps alive.
  return bar;
}

}  // namespace nuvra::platform::menu
