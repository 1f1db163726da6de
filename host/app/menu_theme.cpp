/*
 * Maps the theme cookie to a menu bar theme; an empty optional compares unequal to both strings,
 * so a missing cookie falls through to Dark.
 */
#include "app/menu_theme.h"

namespace vaelo::host {

MenuBarTheme menuBarTheme(std::optional<std::string_view> cookieValue) {
  if (cookieValue == "light") return MenuBarTheme::Light;
  if (cookieValue == "system") return MenuBarTheme::System;
  return MenuBarTheme::Dark;
}

}  // namespace vaelo::host
