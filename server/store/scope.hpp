#pragma once
// Which rows a request may see. Library tables (tracks, tags, vaelos, shares, …) carry owner_id
// and a nullable workspace_id: a request works in one Scope, the member's personal space (null
// workspace) or a team workspace. A query filters with VAELO_SCOPE_SQL and binds the Scope as
// one value where the macro stands, so its three placeholders can never be filled out of order:
//
//   db.prepare("SELECT … FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL).bind(uid, scope);
#include <cstdint>
#include <optional>
#include <string>

#define VAELO_SCOPE_SQL "workspace_id IS ? AND (? IS NOT NULL OR owner_id = ?)"

namespace vaelo::server {

struct Scope {
  int64_t memberId = 0;
  std::optional<std::string> workspaceId;  // none: the member's personal space
};

}  // namespace vaelo::server
