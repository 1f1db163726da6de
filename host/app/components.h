#pragma once
// The open-source components the program is built on, as the About box names them. Some
// licences ask for the notice (essentia.js is AGPL-3.0); every interface package that
// ships in the documents is listed under its npm name.

#include <span>
#include <string>
#include <string_view>

namespace vaelo::host {

struct Component {
  std::string_view name;     // npm package name for interface packages
  std::string_view licence;  // SPDX identifier
  std::string_view role;
};

std::span<const Component> builtOnComponents();

// The About box's licence text: one line per component.
std::string componentNotice();

}  // namespace vaelo::host
