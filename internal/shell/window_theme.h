// The window's own colours for the page's theme: the background behind the
// page and the menu bar with its menus, so that what GTK draws around the
// page reads like the page. Pure values; the shell applies them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::shell {

struct Colour {
  uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};

struct WindowTheme {
  bool dark = false;
  Colour background;  // behind the page (the page's own background token)
  Colour menuBar;     // the menu bar and its menus
  Colour menuText;
  Colour menuMuted;   // accelerators and disabled items
  Colour menuHover;   // the item under the pointer or open
  Colour menuBorder;
};

// The colours for the theme the page reports ("light" or "dark"); nothing
// for any other text, so a page can never make the window unreadable.
std::optional<WindowTheme> WindowThemeFor(std::string_view pageTheme);

// The GTK style sheet that paints the menu bar and its menus.
std::string MenuCss(const WindowTheme& theme);

// "rgba(r,g,b,a)" as GTK's style sheets read it; never the user's locale.
std::string CssColour(Colour colour);

}  // namespace nuvra::shell
