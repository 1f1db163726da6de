/*
 * Resolves the XDG base folders from the environment, falling back to folders under $HOME. It also
 * splits $XDG_DATA_DIRS into absolute system data folders. Every call rereads the environment.
 */
#include "app/user_folders.h"

#include <cstdlib>

namespace vaelo::host {
namespace {

// Only a value starting with "/" is used; when HOME is unset or empty, the fallback goes under
// /tmp.
std::filesystem::path base(const char* variable, const char* fallbackUnderHome) {
  // XDG says relative values are to be ignored.
  if (const char* v = std::getenv(variable); v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  std::filesystem::path h = home && *home ? home : "/tmp";
  return h / fallbackUnderHome;
}

}  // namespace

std::filesystem::path configFolder(std::string_view id) { return base("XDG_CONFIG_HOME", ".config") / id; }
std::filesystem::path dataFolder(std::string_view id) { return base("XDG_DATA_HOME", ".local/share") / id; }
std::filesystem::path cacheFolder(std::string_view id) { return base("XDG_CACHE_HOME", ".cache") / id; }

std::filesystem::path dataHome() { return base("XDG_DATA_HOME", ".local/share"); }

std::vector<std::filesystem::path> systemDataFolders() {
  std::vector<std::filesystem::path> folders;
  // An unset variable is read as an empty list.
  std::string_view list = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
  while (!list.empty()) {
    auto colon = list.find(':');
    auto item = list.substr(0, colon);
    // Empty and relative entries are dropped, so "/opt/share::rel:/usr/share" yields /opt/share
    // and /usr/share.
    if (!item.empty() && item.front() == '/') folders.emplace_back(item);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  // The defaults apply whenever no usable entry remains, not only when the variable is unset.
  if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
  return folders;
}

}  // namespace vaelo::host
