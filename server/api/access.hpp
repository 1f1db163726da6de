#pragma once
// The scope of a request (store/scope.hpp), and library rows looked up within it. A row
// outside the scope is "not found" (404), never "forbidden", so ids don't leak.
#include "http/context.hpp"
#include "store/db.hpp"
#include "store/scope.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

// The scope of a request: the workspace named by the x-vaelo-workspace header (403 for a
// member outside it), else the member's personal space.
Scope scopeOf(Context& ctx);

// Internal row id of a track / vaelo / tag in the scope, or 404 with the given text.
int64_t requireTrack(Connection& db, const Scope& scope, std::string_view uid);
int64_t requireVaelo(Connection& db, const Scope& scope, std::string_view uid);
std::optional<int64_t> findTrack(Connection& db, const Scope& scope, std::string_view uid);

}  // namespace vaelo::server
