#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

namespace vaelo::host {

// Per-user folders named after the application identifier, following the XDG base
// directory convention ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, else under $HOME).
std::filesystem::path configFolder(std::string_view identifier);
std::filesystem::path dataFolder(std::string_view identifier);
std::filesystem::path cacheFolder(std::string_view identifier);

// $XDG_DATA_HOME (else ~/.local/share), and the system's data folders, $XDG_DATA_DIRS
// (else /usr/local/share and /usr/share), where installed programs keep desktop entries.
std::filesystem::path dataHome();
std::vector<std::filesystem::path> systemDataFolders();

}  // namespace vaelo::host
