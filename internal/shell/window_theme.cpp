/*
 * Turns the theme name a page reports into a fixed palette, and palette colours into GTK style
 * sheet text. CssColour writes one colour, and MenuCss calls it for five of the palette's six,
 * leaving the window background to the caller. Nothing here keeps state or touches a widget, so
 * results depend on the arguments alone.
 */
#include "internal/shell/window_theme.h"

#include <fmt/format.h>

namespace nuvra::shell {

std::optional<WindowTheme> WindowThemeFor(std::string_view pageTheme) {
  // The page's tokens: --nuvra-bg, --nuvra-surface, --nuvra-text and
  // --nuvra-text-muted, and its accent's soft tint laid on the surface.
  if (pageTheme == "light")
    return WindowTheme{.dark = false,
                       .background = {0xee, 0xf2, 0xfb, 255},
                       .menuBar = {0xff, 0xff, 0xff, 255},
                       .menuText = {0x1f, 0x23, 0x33, 255},
                       .menuMuted = {0x4a, 0x50, 0x68, 255},
                       .menuHover = {0xe3, 0xe8, 0xff, 255},
                       .menuBorder = {0xd5, 0xd9, 0xe6, 255}};
  if (pageTheme == "dark")
    return WindowTheme{.dark = true,
                       .background = {0x09, 0x0a, 0x0f, 255},
                       .menuBar = {0x16, 0x1a, 0x24, 255},
                       .menuText = {0xe8, 0xea, 0xf4, 255},
                       .menuMuted = {0xb4, 0xb9, 0xcc, 255},
                       .menuHover = {0x2a, 0x31, 0x4d, 255},
                       .menuBorder = {0x2c, 0x31, 0x3f, 255}};
  // Matching is exact, so "Dark" or an empty name ends here, and ApplyPageTheme then leaves the
  // present colours as they are.
  return std::nullopt;
}

std::string CssColour(Colour c) {
  // Integer thousandths keep the alpha free of any decimal comma.
  int alpha = (c.alpha * 1000 + 127) / 255;
  // The fraction is padded to three digits, or alpha 1, which is 4 thousandths, would read as 0.4
  // instead of 0.004. Alpha 128 gives 0.502 and 255 gives 1.000.
  return fmt::format("rgba({},{},{},{}.{:03})", c.red, c.green, c.blue, alpha / 1000, alpha % 1000);
}

std::string MenuCss(const WindowTheme& t) {
  const std::string bar = CssColour(t.menuBar), text = CssColour(t.menuText), muted = CssColour(t.menuMuted),
                    hover = CssColour(t.menuHover), border = CssColour(t.menuBorder);
  // Doubled braces come out as single ones, and the numbers follow the argument order at the end.
  // The disabled rule stands last because it ties with the hover rule in specificity: a disabled
  // item under the pointer keeps its muted text.
  return fmt::format(
      "menubar {{ background-color: {0}; background-image: none; color: {1}; box-shadow: inset 0 -1px {4}; }}\n"
      "menubar > menuitem {{ color: {1}; }}\n"
      "menubar > menuitem:hover {{ background-color: {3}; color: {1}; box-shadow: none; }}\n"
      "menu, .menu, .context-menu {{ background-color: {0}; color: {1}; border: 1px solid {4}; }}\n"
      "menu menuitem {{ color: {1}; }}\n"
      "menu menuitem:hover {{ background-color: {3}; color: {1}; }}\n"
      "menu menuitem:disabled, menu menuitem accelerator {{ color: {2}; }}\n",
      bar, text, muted, hover, border);
}

}  // namespace nuvra::shell
