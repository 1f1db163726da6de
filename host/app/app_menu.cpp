/*
 * Builds the fixed menu bar description: four titled submenus whose items are platform-neutral
 * MenuItem values, separators included, which each platform maps to its own items.
 */
#include "app/app_menu.h"

namespace vaelo::host {

std::vector<Submenu> appMenu(const std::string& identityName) {
  using M = MenuItem;
  return {
      {identityName,
       {M::About, M::Separator, M::Services, M::Separator, M::Hide, M::HideOthers, M::ShowAll, M::Separator,
        M::Quit}},
      {"Edit", {M::Undo, M::Redo, M::Separator, M::Cut, M::Copy, M::Paste, M::SelectAll}},
      {"View", {M::Back, M::Forward, M::Separator, M::ToggleFullScreen}},
      {"Window", {M::Minimize, M::Separator, M::CloseWindow}},
  };
}

}  // namespace vaelo::host
