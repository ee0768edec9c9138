/*
 * Checks the menu as plain data: one test fills a bar by hand and reads it back, the other walks
 * whatever New() builds. Both call the click handlers directly, so no native menu or main loop is
 * needed.
 */
#include "internal/platform/menu/menu.h"

#include <gtest/gtest.h>

#include <set>

namespace nuvra::platform::menu {
namespace {

TEST(Menu, Structure) {
  Menu bar;
  bar.AddRole(MenuRole::kAppMenu);
  int clicks = 0;
  // Filled after it joined the bar, so the later read through bar shows that this reference and
  // the stored submenu are one object.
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
  // 1 from the first handler plus 10 from the second: each ran exactly once.
  EXPECT_EQ(clicks, 11);
}

// Every own item tells the page one action of its own, and no two items
// share a shortcut.
TEST(ApplicationMenu, EachItemEmitsItsOwnActionOnce) {
  std::vector<std::string> emitted;
  Menu bar = New([&](std::string_view id) { emitted.emplace_back(id); });
  std::set<std::string> actions, accelerators;
  size_t items = 0;
  std::vector<const Menu*> pending{&bar};
  // Depth-first walk; the pointers borrow from bar, which must stay alive and unchanged meanwhile.
  while (!pending.empty()) {
    const Menu* m = pending.back();
    pending.pop_back();
    for (const auto& item : m->Items()) {
      if (item.kind == MenuItem::Kind::kSubmenu) pending.push_back(item.submenu.get());
      if (item.kind != MenuItem::Kind::kText) continue;
      ++items;
      // Cleared per item, so a size of 1 counts this click alone.
      emitted.clear();
      item.onClick();
      ASSERT_EQ(emitted.size(), 1u) << item.label;
      EXPECT_FALSE(emitted[0].empty()) << item.label;
      EXPECT_TRUE(actions.insert(emitted[0]).second) << "action twice: " << emitted[0];
      if (!item.accelerator.empty()) {
        EXPECT_TRUE(accelerators.insert(item.accelerator).second) << "shortcut twice: " << item.accelerator;
      }
    }
  }
  EXPECT_GT(items, 0u);
  for (const char* want : {"new-document", "open-document", "save", "save-as", "export-pdf", "check-updates"}) {
    EXPECT_TRUE(actions.count(want)) << want;
  }
}

}  // namespace
}  // namespace nuvra::platform::menu
