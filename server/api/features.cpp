#include "api/features.hpp"

namespace vaelo::server {

nlohmann::json featureSwitches(const ServiceConfig& config) {
  // Off: the member features this edition does not serve, so the shell hides their routes.
  nlohmann::json features = {
      {"uploads", true},  {"stratosphere", false}, {"inboxes", true},    {"artists", true},    {"videos", true},
      {"calendar", true}, {"epk", false},          {"messages", true},   {"workspaces", true},
  };
  for (const auto& [name, on] : config.features) features[name] = on;
  return features;
}

}  // namespace vaelo::server
