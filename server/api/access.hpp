#pragma once
// Which rows a request may see. Library tables (tracks, tags, vaelos) carry owner_id and a
// nullable workspace_id: a request works in one Scope, the member's personal space (null
// workspace) or a team workspace. Every library query filters with VAELO_SCOPE_SQL and binds
// the scope with its three values first:
//
//   db->prepare("SELECT … FROM tracks WHERE " VAELO_SCOPE_SQL " AND uid = ?")
//       .bind(scope.workspaceId, scope.workspaceId, scope.memberId, uid);
//
// A row outside the scope is "not found" (404), never "forbidden", so ids don't leak.
#include "http/context.hpp"
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#define VAELO_SCOPE_SQL "workspace_id IS ? AND (? IS NOT NULL OR owner_id = ?)"

namespace vaelo::server {

struct Scope {
  int64_t memberId = 0;
  std::optional<std::string> workspaceId;  // none: the member's personal space
};

// The scope of a request: the workspace named by the x-vaelo-workspace header (403 for a
// member outside it), else the member's personal space.
Scope scopeOf(Context& ctx);

// Internal row id of a track / vaelo / tag in the scope, or 404 with the given text.
int64_t requireTrack(Connection& db, const Scope& scope, std::string_view uid);
int64_t requireVaelo(Connection& db, const Scope& scope, std::string_view uid);
std::optional<int64_t> findTrack(Connection& db, const Scope& scope, std::string_view uid);

}  // namespace vaelo::server
