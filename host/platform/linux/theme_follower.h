#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/menu_theme.h"

namespace vaelo::host::linux_platform {

// Keeps GTK's dark preference (and with it the menu bar) in step with the program's theme
// cookie: read once at start and again whenever the view's cookies change. "system" gives
// back whatever the desktop preferred when the program started.
class ThemeFollower {
 public:
  ThemeFollower(WebKitCookieManager* cookies, std::string origin);
  ~ThemeFollower();
  ThemeFollower(const ThemeFollower&) = delete;
  ThemeFollower& operator=(const ThemeFollower&) = delete;

 private:
  void read();
  void apply(MenuBarTheme theme);
  static void onChanged(WebKitCookieManager*, gpointer self);
  static void onCookies(GObject* manager, GAsyncResult* result, gpointer self);

  WebKitCookieManager* cookies_;
  std::string address_;
  GCancellable* cancellable_;
  gboolean desktopPrefersDark_ = FALSE;
};

}  // namespace vaelo::host::linux_platform
