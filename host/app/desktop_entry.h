#pragma once
// The program in the desktop: its freedesktop.org desktop entry and hicolor icons. `make
// install` writes them under the prefix (the program prints its own entry for that); a
// program run from its build folder puts them into the user's data folder on first start,
// so the desktop shows it with its name and icon.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_identity.h"

namespace vaelo::host {

// One line of Exec: the executable as one argument, quoted where the desktop entry
// rules ask for it and escaped for the entry file.
std::string desktopExecValue(std::string_view executable);

// The whole entry for `identifier`'s program at `executable` (an absolute path).
std::string desktopEntry(const HostIdentity& identity, std::string_view identifier, std::string_view executable);

// An icon of the program, PNG at one hicolor size, or the scalable SVG (size 0).
struct ProgramIcon {
  int size;
  std::string_view bytes;
};

// The icons compiled into this program (from host/icons), PNGs smallest first, then the SVG.
std::span<const ProgramIcon> programIcons();
// The PNG closest to `size` from above (the largest when none is as big).
std::string_view programIconPng(int size);

// What placeUserDesktopFiles did.
enum class DesktopPlacement { Written, AlreadyThere, InstalledElsewhere, Failed };

// Writes "<dataHome>/applications/<identifier>.desktop" and the icons under
// "<dataHome>/icons/hicolor/" unless the program is installed in one of `systemFolders`
// (an entry of that name there), or the user's entry is already this one. An entry this
// program wrote for an executable elsewhere (a moved build folder) is replaced; one the
// user wrote is left alone. Every file is written whole or not at all.
DesktopPlacement placeUserDesktopFiles(const std::filesystem::path& dataHome,
                                       std::span<const std::filesystem::path> systemFolders,
                                       std::string_view identifier, const std::string& entry,
                                       std::span<const ProgramIcon> icons, std::string* error = nullptr);

}  // namespace vaelo::host
