/*
 * Resolves a request's scope and looks up track and vaelo row ids within it. Each lookup appends
 * VAELO_SCOPE_SQL to its query and binds the scope, so a row outside the scope is simply not
 * returned.
 */
#include "api/access.hpp"

#include "domain/people.hpp"
#include "http/error.hpp"

namespace vaelo::server {

Scope scopeOf(Context& ctx) {
  auto workspace = ctx.workspace();
  // Without a workspace, the scope is the member's personal space and no database lease is taken.
  if (!workspace) return Scope{ctx.me().id, std::nullopt};
  auto db = ctx.app.db.lease();
  if (!workspaceRole(*db, *workspace, ctx.me().id))
    throw HttpError(403, "You’re not a member of this workspace.");
  return Scope{ctx.me().id, *workspace};
}

std::optional<int64_t> findTrack(Connection& db, const Scope& scope, std::string_view uid) {
  return db.queryOne<int64_t>("SELECT id FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
}

int64_t requireTrack(Connection& db, const Scope& scope, std::string_view uid) {
  auto id = findTrack(db, scope, uid);
  if (!id) throw HttpError(404, "Track not found.");
  return *id;
}

int64_t requireVaelo(Connection& db, const Scope& scope, std::string_view uid) {
  auto id = db.queryOne<int64_t>("SELECT id FROM vaelos WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) throw HttpError(404, "Vaelo not found.");
  return *id;
}

}  // namespace vaelo::server
