#include "internal/shell/window_theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nuvra::shell {
namespace {

// WCAG's relative luminance and contrast ratio.
double Luminance(Colour c) {
  auto channel = [](uint8_t v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

double Contrast(Colour a, Colour b) {
  double x = Luminance(a), y = Luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(WindowTheme, MenuTextReadsOnEveryMenuBackgroundInBothThemes) {
  for (std::string_view name : {"light", "dark"}) {
    SCOPED_TRACE(name);
    auto theme = WindowThemeFor(name);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->dark, name == "dark");
    for (Colour under : {theme->menuBar, theme->menuHover}) {
      EXPECT_GE(Contrast(theme->menuText, under), 7.0);
      EXPECT_GE(Contrast(theme->menuMuted, under), 4.5);
    }
    // The bar stands apart from the window's background as a control does.
    EXPECT_GE(Contrast(theme->menuText, theme->background), 4.5);
  }
  // Text that is no theme changes nothing.
  EXPECT_FALSE(WindowThemeFor(""));
  EXPECT_FALSE(WindowThemeFor("Dark"));
  EXPECT_FALSE(WindowThemeFor("dark; menubar { color: red }"));
}

TEST(WindowTheme, StyleSheetPaintsTheBarAndItsMenusWithTheThemesColours) {
  auto dark = WindowThemeFor("dark");
  ASSERT_TRUE(dark);
  std::string css = MenuCss(*dark);
  EXPECT_NE(css.find("menubar { background-color: rgba(22,26,36,1.000); background-image: none; color: rgba(232,234,244,1.000);"), std::string::npos) << css;
  EXPECT_NE(css.find("menu menuitem:hover { background-color: rgba(42,49,77,1.000);"), std::string::npos) << css;
}

TEST(WindowTheme, ColoursAreWrittenAsGtkReadsThem) {
  EXPECT_EQ(CssColour({27, 38, 54, 128}), "rgba(27,38,54,0.502)");
  EXPECT_EQ(CssColour({0, 0, 0, 255}), "rgba(0,0,0,1.000)");
  EXPECT_EQ(CssColour({255, 255, 255, 0}), "rgba(255,255,255,0.000)");
}

}  // namespace
}  // namespace nuvra::shell
