#pragma once
#include "api/access.hpp"

#include <string>
#include <vector>

namespace vaelo::server {

// The ids in order, once each; an id that is not a tag of the scope is a 400.
std::vector<std::string> checkedTagIds(Connection& db, const Scope& scope, const std::vector<std::string>& ids);

}  // namespace vaelo::server
