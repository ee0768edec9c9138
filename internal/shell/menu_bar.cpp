// The GTK menu bar built from the menu model, with accelerators.
#include "internal/shell/application_internal.h"

namespace nuvra::shell {

namespace {

// `data` points at the function stored in menuActions, not at a copy of it.
void OnMenuAction(GSimpleAction*, GVariant*, gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

// Builds the whole bar from `menu` in one pass: `fill` walks the items, `roleItems` and `roleMenu`
// expand the standard ones, and each entry gets its own application action. The helpers capture
// locals by reference and are used only during this call; the functions kept in menuActions
// outlive it, so they capture `this` and values only.
void Application::Impl::BuildMenu() {
  GActionMap* actions = G_ACTION_MAP(app);
  auto addAction = [&](std::string name, std::function<void()> fn, const std::string& accel) {
    menuActions.push_back(std::move(fn));
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    // The signal keeps the address of the stored function, so menuActions must not move its
    // elements as it grows and must live as long as the action can fire.
    g_signal_connect(action, "activate", G_CALLBACK(OnMenuAction), &menuActions.back());
    g_action_map_add_action(actions, G_ACTION(action));
    // The action map holds its own reference.
    g_object_unref(action);
    std::string detailed = "app." + name;
    // Registering an editor key here would let the menu take the keystroke before the page sees
    // it.
    if (!accel.empty() && !IsEditorAccelerator(accel)) {
      // GTK reads the list up to the null entry.
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
    }
    // Menu entries refer to an application action by its name with the "app." prefix.
    return detailed;
  };
  auto item = [](GMenu* section, const std::string& label, const std::string& action, const std::string& accel) {
    GMenuItem* mi = g_menu_item_new(label.c_str(), action.c_str());
    if (!accel.empty()) g_menu_item_set_attribute(mi, "accel", "s", accel.c_str());
    g_menu_append_item(section, mi);
    g_object_unref(mi);
  };
  // The view is looked up at each activation, not when the menu is built, so an entry does nothing
  // once the window is gone.
  auto withView = [this](void (*fn)(WebKitWebView*)) {
    return [this, fn] {
      if (main && main->view) fn(main->view);
    };
  };
  // Keeps the bare pointer, so `command` must be a string that lasts, as the WebKit command
  // constants are.
  auto editing = [this](const char* command) {
    return [this, command] {
      if (main && main->view) webkit_web_view_execute_editing_command(main->view, command);
    };
  };
  int counter = 0;
  // One counter serves the whole bar: "menu-0", "menu-1" and so on. A repeated name would replace
  // the earlier action in the map.
  auto next = [&] { return "menu-" + std::to_string(counter++); };
  std::vector<std::string_view> languages;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) languages.emplace_back(*name);
  const StandardMenuLabels labels = StandardLabels(languages, options.name);

  // Declared ahead of its body so that the lambda assigned below can call itself for submenus.
  std::function<void(const Menu&, GMenu*)> fill;
  auto roleItems = [&](MenuRole role, GMenu* section) {
    switch (role) {
      case MenuRole::kResetZoom:
        item(section, labels.actualSize, addAction(next(), withView([](WebKitWebView* v) { webkit_web_view_set_zoom_level(v, 1.0); }), "<Primary>0"), "<Primary>0");
        break;
      case MenuRole::kZoomIn:
        item(section, labels.zoomIn, addAction(next(), withView([](WebKitWebView* v) {
               // Each step multiplies by 1.1, so 1.0 becomes 1.1 and then 1.21; from 4.8 the
               // result 5.28 is held at 5.0.
               webkit_web_view_set_zoom_level(v, std::min(5.0, webkit_web_view_get_zoom_level(v) * 1.1));
             }), "<Primary>plus"), "<Primary>plus");
        break;
      case MenuRole::kZoomOut:
        item(section, labels.zoomOut, addAction(next(), withView([](WebKitWebView* v) {
               // The inverse step with a floor: 0.26 / 1.1 is about 0.236, which is held at 0.25.
               webkit_web_view_set_zoom_level(v, std::max(0.25, webkit_web_view_get_zoom_level(v) / 1.1));
             }), "<Primary>minus"), "<Primary>minus");
        break;
      case MenuRole::kToggleFullScreen:
        item(section, labels.toggleFullScreen, addAction(next(), [this] {
               if (!main || !main->window) return;
               GdkWindow* w = gtk_widget_get_window(main->window);
               // A window not yet realized has no GdkWindow and is treated as not full screen.
               if (w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(GTK_WINDOW(main->window));
               else gtk_window_fullscreen(GTK_WINDOW(main->window));
             }, "F11"), "F11");
        break;
      // Other roles add no entry.
      default:
        break;
    }
  };
  // Entries go into two sections, which GTK separates with a line; `s1` comes first.
  auto roleMenu = [&](MenuRole role, GMenu* bar) {
    GMenu* sub = g_menu_new();
    GMenu* s1 = g_menu_new();
    GMenu* s2 = g_menu_new();
    std::string title;
    if (role == MenuRole::kAppMenu) {
      title = options.name;
      item(s1, labels.about, addAction(next(), [this] {
             gtk_show_about_dialog(main && main->window ? GTK_WINDOW(main->window) : nullptr, "program-name",
                                   options.name.c_str(), "comments", options.description.c_str(), nullptr);
           }, ""), "");
      // RequestClose returns false while the page or the question still has to decide, and then
      // nothing quits here.
      item(s2, labels.quit, addAction(next(), [this] {
             // Quitting closes the window the way its close button does.
             if (RequestClose()) g_application_quit(G_APPLICATION(app));
           }, "<Primary>q"), "<Primary>q");
    } else if (role == MenuRole::kEditMenu) {
      title = labels.edit;
      // Shown with their keys, which stay with the page's editor.
      item(s1, labels.undo, addAction(next(), editing(WEBKIT_EDITING_COMMAND_UNDO), "<Primary>z"), "<Primary>z");
      item(s1, labels.redo, addAction(next(), editing(WEBKIT_EDITING_COMMAND_REDO), "<Primary><Shift>z"), "<Primary><Shift>z");
      item(s2, labels.cut, addAction(next(), editing(WEBKIT_EDITING_COMMAND_CUT), "<Primary>x"), "<Primary>x");
      item(s2, labels.copy, addAction(next(), editing(WEBKIT_EDITING_COMMAND_COPY), "<Primary>c"), "<Primary>c");
      item(s2, labels.paste, addAction(next(), editing(WEBKIT_EDITING_COMMAND_PASTE), "<Primary>v"), "<Primary>v");
      item(s2, labels.selectAll, addAction(next(), editing(WEBKIT_EDITING_COMMAND_SELECT_ALL), "<Primary>a"), "<Primary>a");
    } else if (role == MenuRole::kWindowMenu) {
      title = labels.window;
      item(s1, labels.minimize, addAction(next(), [this] {
             if (main && main->window) gtk_window_iconify(GTK_WINDOW(main->window));
           }, "<Primary>m"), "<Primary>m");
      item(s1, labels.zoom, addAction(next(), [this] {
             if (!main || !main->window) return;
             // The same entry maximizes and restores, depending on the state at the time of the
             // click.
             if (gtk_window_is_maximized(GTK_WINDOW(main->window))) gtk_window_unmaximize(GTK_WINDOW(main->window));
             else gtk_window_maximize(GTK_WINDOW(main->window));
           }, ""), "");
    } else {
      GMenu* section = g_menu_new();
      roleItems(role, section);
      g_menu_append_section(bar, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      g_object_unref(s1);
      g_object_unref(s2);
      g_object_unref(sub);
      return;
    }
    g_menu_append_section(sub, nullptr, G_MENU_MODEL(s1));
    g_menu_append_section(sub, nullptr, G_MENU_MODEL(s2));
    g_menu_append_submenu(bar, title.c_str(), G_MENU_MODEL(sub));
    // The menus they were appended to keep their own references, so the local ones are released.
    g_object_unref(s1);
    g_object_unref(s2);
    g_object_unref(sub);
  };
  fill = [&](const Menu& m, GMenu* target) {
    // Separators end a section; GTK draws lines between sections.
    GMenu* section = g_menu_new();
    // Ends the current section and starts a new one. Empty sections are dropped, so a separator at
    // the start or two in a row draw no extra line: A, separator, separator, B gives two sections.
    auto close = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
        g_menu_append_section(target, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const MenuItem& it : m.Items()) {
      switch (it.kind) {
        case MenuItem::Kind::kSeparator:
          close();
          break;
        case MenuItem::Kind::kText: {
          std::string accel = it.accelerator.empty() ? "" : GtkAccelerator(it.accelerator);
          // An accelerator that cannot be read costs only the key; the entry is still added and
          // can be clicked.
          if (!it.accelerator.empty() && accel.empty()) kLog.Printf("menu: accelerator {} not understood", text::Quote(it.accelerator));
          if (IsEditorAccelerator(accel)) {
            kLog.Printf("menu: {} is left to the page's editor", text::Quote(it.accelerator));
            // Cleared, so the key is neither shown beside this entry nor registered.
            accel.clear();
          }
          // Calling an empty std::function would throw, so an item without a handler gets one that
          // does nothing.
          auto click = it.onClick ? it.onClick : [] {};
          item(section, it.label, addAction(next(), click, accel), accel);
          break;
        }
        case MenuItem::Kind::kRole:
          if (it.role == MenuRole::kAppMenu || it.role == MenuRole::kEditMenu || it.role == MenuRole::kWindowMenu) {
            // A standard menu is appended straight to `target`, so the entries collected before it
            // are placed first to keep the model's order.
            close();
            roleMenu(it.role, target);
          } else {
            // These roles are plain entries and join the current section.
            roleItems(it.role, section);
          }
          break;
        case MenuItem::Kind::kSubmenu: {
          close();
          GMenu* sub = g_menu_new();
          // The nested call has its own `section`, so the one open at this level is not touched.
          fill(*it.submenu, sub);
          g_menu_append_submenu(target, it.label.c_str(), G_MENU_MODEL(sub));
          g_object_unref(sub);
          break;
        }
      }
    }
    close();
    // close() leaves a new empty section behind, which is released here.
    g_object_unref(section);
  };
  GMenu* bar = g_menu_new();
  fill(menu, bar);
  // The application takes its own reference to the bar, so the local one can go.
  gtk_application_set_menubar(app, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

}  // namespace nuvra::shell
