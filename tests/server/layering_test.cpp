// The service's layers call only downward: each folder of server/ may include itself and the
// folders listed for it here, so the core (domain/, store/, storage/, util/) never learns of
// HTTP and the command line stands on the core alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"util", {}},
    {"store", {"util"}},
    {"storage", {"util"}},
    {"domain", {"store", "storage", "util"}},
    {"cli", {"domain", "store", "storage", "util"}},
    {"http", {"app.hpp", "domain", "store", "storage", "util"}},
    {"api", {"app.hpp", "http", "domain", "store", "storage", "util"}},
};
// Headers only the endpoint library links.
const std::set<std::string> kTransportHeaders = {"httplib.h"};
const std::set<std::string> kTransportFolders = {"http", "api"};

// The folder (or top-level file) a quoted include names.
std::string layerOf(const std::string& include) {
  auto slash = include.find('/');
  return slash == std::string::npos ? include : include.substr(0, slash);
}

// Why `folder` may not include `include` (quoted when `quoted`), or nothing when it may.
std::optional<std::string> includeFault(const std::string& folder, const std::string& include, bool quoted) {
  auto rules = kMayInclude.find(folder);
  if (rules == kMayInclude.end()) return std::nullopt;  // main.cpp and app.cpp see everything
  if (!quoted)
    return kTransportHeaders.count(include) && !kTransportFolders.count(folder)
               ? std::optional<std::string>("includes the HTTP library")
               : std::nullopt;
  auto layer = layerOf(include);
  if (layer == folder || rules->second.count(layer)) return std::nullopt;
  return "includes " + layer + (layer.find('.') == std::string::npos ? "/" : "");
}

std::vector<std::string> faults(const fs::path& root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    auto relative = fs::relative(entry.path(), root);
    if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) continue;
    auto folder = relative.begin()->string();
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      if (auto fault = includeFault(folder, m[2], m[1] == "\""))
        out.push_back(relative.string() + ":" + std::to_string(number) + " " + *fault);
    }
  }
  return out;
}

TEST(Layering, TheCheckRefusesWhatPointsUpward) {
  struct Case {
    const char* folder;
    const char* include;
    bool quoted;
    bool allowed;
  };
  const Case cases[] = {
      {"domain", "store/db.hpp", true, true},      {"domain", "domain/error.hpp", true, true},
      {"domain", "http/error.hpp", true, false},   {"domain", "api/members.hpp", true, false},
      {"domain", "app.hpp", true, false},          {"domain", "httplib.h", false, false},
      {"domain", "nlohmann/json.hpp", false, true}, {"store", "domain/error.hpp", true, false},
      {"storage", "http/error.hpp", true, false},  {"util", "store/db.hpp", true, false},
      {"cli", "domain/members.hpp", true, true},   {"cli", "api/members.hpp", true, false},
      {"cli", "app.hpp", true, false},             {"http", "api/routes.hpp", true, false},
      {"http", "httplib.h", false, true},          {"api", "http/context.hpp", true, true},
      {"api", "cli/commands.hpp", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!includeFault(c.folder, c.include, c.quoted).has_value(), c.allowed) << c.folder << " → " << c.include;
}

TEST(Layering, EveryIncludeOfTheServicePointsDownward) {
  std::ostringstream listed;
  for (const auto& fault : faults(VAELO_SERVER_SOURCE_DIR)) listed << "\n  " << fault;
  EXPECT_EQ(listed.str(), "");
}

}  // namespace
