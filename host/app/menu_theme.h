#pragma once
// The menu bar follows the program's theme, which the page keeps in the cookie
// "vaelo-theme" ("dark", "light" or "system"). The window reads the cookie through the web
// view's cookie store; the page needs no command for it.

#include <optional>
#include <string_view>

namespace vaelo::host {

inline constexpr std::string_view kThemeCookie = "vaelo-theme";

enum class MenuBarTheme {
  Dark,
  Light,
  System,  // whatever the desktop prefers
};

// The page paints dark unless the member chose "light" or "system", also when the cookie is
// missing or holds anything else; the menu bar does the same.
MenuBarTheme menuBarTheme(std::optional<std::string_view> cookieValue);

}  // namespace vaelo::host
