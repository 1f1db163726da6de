#include "app/user_folders.h"

#include <cstdlib>

namespace vaelo::host {
namespace {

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

}  // namespace vaelo::host
