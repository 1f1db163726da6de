#include "platform/linux/menu_bar.h"

namespace vaelo::host::linux_platform {
namespace {

struct MenuItemLook {
  const char* label;
  guint key;
  GdkModifierType mods;
  bool globalAccelerator;  // false: the shortcut is shown but left to the page's text fields
};

// The nearest GTK item for each standard item; label null where Linux has none.
MenuItemLook lookFor(MenuItem item) {
  auto ctrl = GDK_CONTROL_MASK;
  auto alt = GDK_MOD1_MASK;
  auto none = static_cast<GdkModifierType>(0);
  switch (item) {
    case MenuItem::About: return {"_About", 0, none, false};
    case MenuItem::Hide: return {"_Hide", GDK_KEY_h, ctrl, true};
    case MenuItem::Quit: return {"_Quit", GDK_KEY_q, ctrl, true};
    case MenuItem::Undo: return {"_Undo", GDK_KEY_z, ctrl, false};
    case MenuItem::Redo:
      return {"_Redo", GDK_KEY_z, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), false};
    case MenuItem::Cut: return {"Cu_t", GDK_KEY_x, ctrl, false};
    case MenuItem::Copy: return {"_Copy", GDK_KEY_c, ctrl, false};
    case MenuItem::Paste: return {"_Paste", GDK_KEY_v, ctrl, false};
    case MenuItem::SelectAll: return {"Select _All", GDK_KEY_a, ctrl, false};
    case MenuItem::Back: return {"_Back", GDK_KEY_Left, alt, true};
    case MenuItem::Forward: return {"_Forward", GDK_KEY_Right, alt, true};
    case MenuItem::ToggleFullScreen: return {"_Full Screen", GDK_KEY_F11, none, true};
    case MenuItem::Minimize: return {"_Minimize", GDK_KEY_m, ctrl, true};
    case MenuItem::CloseWindow: return {"_Close Window", GDK_KEY_w, ctrl, true};
    case MenuItem::Services:
    case MenuItem::HideOthers:
    case MenuItem::ShowAll:
    case MenuItem::Separator: break;
  }
  return {nullptr, 0, none, false};
}

}  // namespace

MenuBar::MenuBar(const std::string& identityName, GtkAccelGroup* accelerators, std::function<void(MenuItem)> activate)
    : bar_(gtk_menu_bar_new()), activate_(std::move(activate)) {
  // Held until the bar goes, so its items outlive every signal that points at an action.
  g_object_ref_sink(bar_);
  for (const Submenu& submenu : appMenu(identityName)) {
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
    bool lastWasSeparator = true;  // no separator at the top
    for (MenuItem item : submenu.items) {
      if (item == MenuItem::Separator) {
        if (!lastWasSeparator) gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        lastWasSeparator = true;
        continue;
      }
      MenuItemLook look = lookFor(item);
      if (!look.label) continue;
      GtkWidget* entry = gtk_menu_item_new_with_mnemonic(look.label);
      if (look.key) {
        if (look.globalAccelerator) {
          gtk_widget_add_accelerator(entry, "activate", accelerators, look.key, look.mods, GTK_ACCEL_VISIBLE);
        } else {
          // Shown only: in a text field the web view handles these keys itself, and the
          // page's own key handlers still see them.
          GtkWidget* label = gtk_bin_get_child(GTK_BIN(entry));
          if (GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), look.key, look.mods);
        }
      }
      actions_.push_back(std::make_unique<Action>(Action{this, item, entry}));
      g_signal_connect(entry, "activate", G_CALLBACK(onActivate), actions_.back().get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
      lastWasSeparator = false;
    }
    // Drop a trailing separator left by items Linux has no counterpart for.
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    if (GList* last = g_list_last(children); last && GTK_IS_SEPARATOR_MENU_ITEM(last->data))
      gtk_widget_destroy(GTK_WIDGET(last->data));
    g_list_free(children);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), top);
  }
}

MenuBar::~MenuBar() {
  for (const auto& action : actions_) g_signal_handlers_disconnect_by_data(action->entry, action.get());
  g_object_unref(bar_);
}

void MenuBar::setSensitive(MenuItem item, bool sensitive) {
  for (const auto& action : actions_)
    if (action->item == item) gtk_widget_set_sensitive(action->entry, sensitive);
}

void MenuBar::onActivate(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<Action*>(data);
  action->bar->activate_(action->item);
}

}  // namespace vaelo::host::linux_platform
