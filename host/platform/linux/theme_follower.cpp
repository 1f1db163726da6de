/*
 * Mirrors the program's theme cookie into GTK's application-wide dark preference. The constructor
 * reads the desktop's preference once, then starts an asynchronous cookie read, and does so again
 * on each change signal. `onCookies` finds the theme cookie and passes it to `apply`. The shared
 * cancellable lets the destructor stop a read that has not finished, so its callback never reaches
 * a destroyed object.
 */
#include "platform/linux/theme_follower.h"

#include <libsoup/soup.h>

#include <optional>

namespace vaelo::host::linux_platform {

// The manager is reffed so it outlives any pending read. Cookies are requested for the origin's
// root path.
ThemeFollower::ThemeFollower(WebKitCookieManager* cookies, std::string origin)
    : cookies_(WEBKIT_COOKIE_MANAGER(g_object_ref(cookies))),
      address_(std::move(origin) + "/"),
      cancellable_(g_cancellable_new()) {
  // The preference is captured before `apply` ever writes it, so "system" restores the startup
  // value and not one this class set.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &desktopPrefersDark_, nullptr);
  g_signal_connect(cookies_, "changed", G_CALLBACK(onChanged), this);
  read();
}

ThemeFollower::~ThemeFollower() {
  // Disconnecting first stops any new reads from starting before the pending one is cancelled.
  g_signal_handlers_disconnect_by_data(cookies_, this);
  // A read still under way finds the cancellable set and leaves `this` alone.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_object_unref(cookies_);
}

void ThemeFollower::onChanged(WebKitCookieManager*, gpointer self) { static_cast<ThemeFollower*>(self)->read(); }

void ThemeFollower::read() {
  webkit_cookie_manager_get_cookies(cookies_, address_.c_str(), cancellable_, onCookies, this);
}

void ThemeFollower::onCookies(GObject* manager, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error);
  // Errors other than cancellation fall through with an empty list, so `value` stays empty and the
  // empty case goes to `menuBarTheme`.
  if (error) {
    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (cancelled) return;  // `self` may be gone
  }
  std::optional<std::string> value;
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    // If several cookies carry the theme name, the last one in the list wins.
    if (kThemeCookie == soup_cookie_get_name(cookie)) value = soup_cookie_get_value(cookie);
  }
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  static_cast<ThemeFollower*>(self)->apply(menuBarTheme(value));
}

void ThemeFollower::apply(MenuBarTheme theme) {
  // For example, System with a desktop that preferred dark gives TRUE, and Light gives FALSE
  // whatever the desktop prefers.
  gboolean dark = theme == MenuBarTheme::Dark || (theme == MenuBarTheme::System && desktopPrefersDark_);
  gboolean now = FALSE;
  GtkSettings* settings = gtk_settings_get_default();
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  // The property is written only when it differs, so an unchanged theme triggers no GTK settings
  // change.
  if (now != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace vaelo::host::linux_platform
