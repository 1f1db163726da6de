#pragma once
// Tags of a scope, as tracks and vaelos refer to them.
#include "store/db.hpp"
#include "store/scope.hpp"

#include <string>
#include <vector>

namespace vaelo::server {

// The ids in order, once each; an id that is not a tag of the scope is invalid.
std::vector<std::string> checkedTagIds(Connection& db, const Scope& scope, const std::vector<std::string>& ids);

}  // namespace vaelo::server
