#pragma once
#include <string>
#include <vector>

namespace vaelo::host {

// The standard items of the menu bar. Each platform maps them to its own items; one
// without a counterpart (Services, Hide Others, Show All on Linux) is left out there.
enum class MenuItem {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Back,     // the web view's history: the program's own addition, a one-window
  Forward,  // program with hash routes has no other way back
  ToggleFullScreen,
  Minimize,
  CloseWindow,
  Separator,
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

// Four submenus: the identity's name, "Edit", "View" (with "Back" and "Forward"), "Window".
std::vector<Submenu> appMenu(const std::string& identityName);

}  // namespace vaelo::host
