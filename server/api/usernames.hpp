#pragma once
// Members named by a username someone typed.
#include "domain/people.hpp"

#include <string>
#include <string_view>

namespace vaelo::server {

// A typed username: trimmed, one leading "@" dropped, lower-cased.
std::string normalizeUsername(std::string_view typed);
// 400 for an empty name, 404 when nobody has it (saying so, or that they have not finished
// setting up).
Person requirePersonByUsername(Connection& db, std::string_view typed);

}  // namespace vaelo::server
