#pragma once
#include "domain/service.hpp"

#include <string>

namespace vaelo::server {

// The demo member's key is derived from the data folder's secret, so `demo` can print the
// same key on every run without keeping it anywhere in the clear.
std::string demoKey(const std::string& secretMaterial);
// Creates the onboarded member "demo" with a generated library, or leaves an existing one
// as it is. Returns the member's row id.
int64_t ensureDemo(Service& app, const std::string& key);

}  // namespace vaelo::server
