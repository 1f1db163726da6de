#pragma once
#include <filesystem>
#include <string_view>

namespace vaelo::host {

// Per-user folders named after the application identifier, following the XDG base
// directory convention ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME, else under $HOME).
std::filesystem::path configFolder(std::string_view identifier);
std::filesystem::path dataFolder(std::string_view identifier);
std::filesystem::path cacheFolder(std::string_view identifier);

}  // namespace vaelo::host
