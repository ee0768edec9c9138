/*
 * Translates accelerators to GTK notation, picks out those the page's editor keeps, and chooses
 * the language of the standard labels. The functions hold no state and work on text alone.
 * IsEditorAccelerator expects the notation GtkAccelerator produces, so an accelerator is
 * translated first and tested afterwards.
 */
#include "internal/shell/menu.h"

#include "nuvra-shared/base/text.h"

namespace nuvra::shell {

// The last part is the key and those before it are modifiers, matched in any letter case. Since
// "+" separates the parts, the plus key is written as the word "plus": "Ctrl+Plus" gives
// "<Primary>plus".
std::string GtkAccelerator(std::string_view accelerator) {
  static const std::pair<std::string_view, std::string_view> kModifiers[] = {
      {"cmdorctrl", "<Primary>"}, {"commandorcontrol", "<Primary>"}, {"cmd", "<Primary>"},
      {"command", "<Primary>"},   {"ctrl", "<Primary>"},             {"control", "<Primary>"},
      {"shift", "<Shift>"},       {"optionoralt", "<Alt>"},          {"alt", "<Alt>"},
      {"option", "<Alt>"},        {"super", "<Super>"},
  };
  static const std::pair<std::string_view, std::string_view> kKeys[] = {
      {"plus", "plus"},         {"minus", "minus"},       {"=", "equal"},         {"-", "minus"},
      {"space", "space"},       {"tab", "Tab"},           {"enter", "Return"},    {"return", "Return"},
      {"escape", "Escape"},     {"esc", "Escape"},        {"backspace", "BackSpace"},
      {"delete", "Delete"},     {"up", "Up"},             {"down", "Down"},       {"left", "Left"},
      {"right", "Right"},       {"home", "Home"},         {"end", "End"},         {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"}, {",", "comma"},          {".", "period"},        {"/", "slash"},
  };
  auto parts = text::Split(accelerator, "+");
  if (parts.empty()) return "";
  std::string mods;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string p = text::ToLower(text::TrimSpace(parts[i]));
    bool found = false;
    for (const auto& [name, gtk] : kModifiers)
      if (p == name) {
        // Names for the same modifier are added once: "Ctrl+Cmd+s" gives "<Primary>s".
        if (mods.find(gtk) == std::string::npos) mods += gtk;
        found = true;
      }
    // One unknown modifier rejects the whole accelerator; dropping it would bind a different
    // shortcut.
    if (!found) return "";
  }
  std::string key(text::TrimSpace(parts.back()));
  if (key.empty()) return "";
  std::string lower = text::ToLower(key);
  // An upper-case letter does not imply Shift: "Ctrl+S" gives "<Primary>s".
  if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z') ||
                          (key[0] >= '0' && key[0] <= '9')))
    return mods + lower;
  // "f" with one or two digits, so "f12" gives "F12"; a lone "f" has already returned as a letter.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && lower.find_first_not_of("0123456789", 1) == std::string::npos)
    return mods + "F" + lower.substr(1);
  for (const auto& [name, gtk] : kKeys)
    if (lower == name) return mods + std::string(gtk);
  return "";
}

bool IsEditorAccelerator(std::string_view accel) {
  static const std::string_view kReserved[] = {
      "<Primary>c", "<Primary>v", "<Primary>x", "<Primary>z", "<Primary>a", "<Primary>y",
      "<Primary><Shift>z", "<Primary><Shift>v", "<Primary>Insert", "<Shift>Insert", "<Shift>Delete",
  };
  // Whole strings are compared, so "<Primary>c" is reserved while "<Primary><Alt>c" is not.
  for (auto r : kReserved)
    if (accel == r) return true;
  return false;
}

StandardMenuLabels StandardLabels(std::span<const std::string_view> languages, std::string_view appName) {
  std::string name(appName);
  // The labels are filled by position, so both lists must follow the field order of
  // StandardMenuLabels.
  StandardMenuLabels english{"About " + name, "Quit " + name, "Edit", "Undo", "Redo", "Cut", "Copy", "Paste", "Select All",
                             "Window", "Minimize", "Zoom", "Actual Size", "Zoom In", "Zoom Out", "Toggle Full Screen"};
  StandardMenuLabels spanish{"Acerca de " + name, "Salir de " + name, "Editar", "Deshacer", "Rehacer", "Cortar", "Copiar",
                             "Pegar", "Seleccionar todo", "Ventana", "Minimizar", "Maximizar", "Tamaño real", "Ampliar",
                             "Reducir", "Pantalla completa"};
  for (std::string_view language : languages) {
    // "es_MX.UTF-8@euro" -> "es"
    std::string code = text::ToLower(language.substr(0, language.find_first_of("_.@")));
    // Unknown languages are passed over: "fr_FR", "es", "C" gives Spanish. "C" and "POSIX" count
    // as English and end the search.
    if (code == "es") return spanish;
    if (code == "en" || code == "c" || code == "posix") return english;
  }
  return english;
}

}  // namespace nuvra::shell
