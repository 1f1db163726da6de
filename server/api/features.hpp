#pragma once
#include "app.hpp"

#include <nlohmann/json.hpp>

namespace vaelo::server {

// The switches of the shell's routes: what this edition serves, overridden by --feature.
nlohmann::json featureSwitches(const ServiceConfig& config);

}  // namespace vaelo::server
