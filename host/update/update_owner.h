#pragma once
// Who brings the program its new versions. A program unpacked from a release archive replaces
// its own folder with a signed archive; one installed from a distribution package belongs to
// the package manager, which must stay the only one to change its files. The choice is made
// when the program is built (a packaged build), never guessed from where it runs.

#include <string_view>

namespace vaelo::update {

enum class UpdateOwner { Program, PackageManager };

// The name the page receives: "program" or "package-manager".
constexpr std::string_view updateOwnerName(UpdateOwner owner) {
  return owner == UpdateOwner::PackageManager ? "package-manager" : "program";
}

}  // namespace vaelo::update
