// The About box names every package the interface ships, with the licence the package itself declares.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/components.h"

using namespace vaelo::host;

TEST(Components, NameEveryShippedInterfacePackageWithItsLicence) {
  std::ifstream manifest(std::string(VAELO_SOURCE_DIR) + "/package.json");
  ASSERT_TRUE(manifest) << "package.json not found";
  auto dependencies = nlohmann::json::parse(manifest).value("dependencies", nlohmann::json::object());
  ASSERT_FALSE(dependencies.empty());
  for (const auto& [name, version] : dependencies.items()) {
    const Component* listed = nullptr;
    for (const auto& c : builtOnComponents())
      if (c.name == name) listed = &c;
    ASSERT_NE(listed, nullptr) << name << " ships in the documents but the About box does not name it";
    std::ifstream package(std::string(VAELO_SOURCE_DIR) + "/node_modules/" + name + "/package.json");
    if (!package) continue;  // not installed here; the name check above still holds
    EXPECT_EQ(listed->licence, nlohmann::json::parse(package).value("license", "")) << name;
  }
  std::string notice = componentNotice();
  EXPECT_NE(notice.find("essentia.js · AGPL-3.0"), std::string::npos);
}
