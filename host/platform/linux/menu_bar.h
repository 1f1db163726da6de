#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_menu.h"

namespace vaelo::host::linux_platform {

// The window's menu bar: the AppMenu table mapped to GTK items, the nearest Linux
// counterpart of each standard item (one without a counterpart is left out). Choosing an
// item calls `activate` with it; the bar owns what its signals point to and cuts them when
// it goes, so a late activation never reaches a window that is gone.
class MenuBar {
 public:
  MenuBar(const std::string& identityName, GtkAccelGroup* accelerators, std::function<void(MenuItem)> activate);
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  GtkWidget* widget() const { return bar_; }
  void setSensitive(MenuItem item, bool sensitive);

 private:
  struct Action {
    MenuBar* bar;
    MenuItem item;
    GtkWidget* entry;
  };
  static void onActivate(GtkMenuItem*, gpointer action);

  GtkWidget* bar_ = nullptr;
  std::function<void(MenuItem)> activate_;
  std::vector<std::unique_ptr<Action>> actions_;
};

}  // namespace vaelo::host::linux_platform
