#pragma once
#include "domain/service.hpp"

#include <string>

namespace vaelo::server {

// The demo member's key is derived from the data folder's secret, so `demo` can print the
// same key on every run without keeping it anywhere in the clear. Each generation is another
// key; revoking one moves `demo` on to the next, so a revoked key never comes back.
std::string demoKey(const std::string& secretMaterial, int generation = 0);
// Creates the onboarded member "demo" with a generated library, or leaves an existing one
// as it is, and makes sure it holds the key of the first generation never revoked.
// Returns that key.
std::string ensureDemo(Service& app, const std::string& secretMaterial);

}  // namespace vaelo::server
