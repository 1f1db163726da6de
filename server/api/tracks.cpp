// Tracks: the library list, one track, edits (details, analysis, rights), bulk edits, delete.
#include "api/access.hpp"
#include "api/object_refs.hpp"
#include "api/routes.hpp"
#include "api/track_json.hpp"
#include "api/track_list.hpp"
#include "domain/tracks.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

// Streams the library of the caller's workspace, or the member's own space when no workspace is
// set. Tracks come newest first, with row id breaking ties.
void listTracks(Context& ctx) {
  auto scope = scopeOf(ctx);
  // One plain condition per kind of scope, so SQLite walks an index in library order instead of
  // sorting every row (peaks included) of a 50,000-track library in a temporary tree.
  if (scope.workspaceId)
    return streamTrackList(ctx, scope,
                           "SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.workspace_id = ?"
                           " ORDER BY t.added_at DESC, t.id DESC",
                           [&](Statement& st) { st.bind(*scope.workspaceId); });
  streamTrackList(ctx, scope,
                  "SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.owner_id = ? AND t.workspace_id IS NULL"
                  " ORDER BY t.added_at DESC, t.id DESC",
                  [&](Statement& st) { st.bind(scope.memberId); });
}

// requireTrack turns the uid in the path into a row id within the scope before anything else runs.
void getTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto id = requireTrack(*db, scope, ctx.param("id"));
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void updateTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  // The track is looked up inside the transaction, so the edit applies to the row that was
  // checked. The answer is built after the commit.
  auto id = requireTrack(*db, scope, ctx.param("id"));
  applyTrackEdit(*db, scope, id, readTrackEdit(ctx.fields()));
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

// The body is read before a lease is taken. The answer is the count that applyBulkTrackEdit
// returns.
void bulkUpdate(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto edit = readBulkTrackEdit(ctx.fields());
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto count = applyBulkTrackEdit(*db, scope, edit);
  tx.commit();
  ctx.send({{"count", count}});
}

}  // namespace

// Removes a track with everything hanging off it; its files go once nothing refers to them.
void deleteTrackRow(App& app, Connection& db, const Scope& scope, int64_t id, const std::string& uid) {
  // Object keys are gathered while the rows still name them, and NULL keys are skipped. The files
  // themselves are released only after the transaction commits.
  std::vector<std::string> keys;
  auto collect = [&](const char* sql) {
    auto& st = db.prepare(sql);
    st.bind(id);
    while (st.step())
      if (!st.isNull(0)) keys.push_back(st.text(0));
  };
  {
    Transaction tx(db);
    // ?1 reuses the one bound id for the second SELECT, so a single bind covers both halves.
    collect("SELECT audio_key FROM tracks WHERE id = ? UNION ALL SELECT artwork_key FROM tracks WHERE id = ?1");
    collect("SELECT object_key FROM track_versions WHERE track_id = ?");
    collect("SELECT object_key FROM alternates WHERE track_id = ?");
    collect("SELECT voice_key FROM comments WHERE track_id = ?");
    db.prepare("DELETE FROM tracks WHERE id = ?").bind(id).run();
    // Vaelos of the same space stop listing it.
    auto& st = db.prepare("SELECT id, track_ids FROM vaelos WHERE " VAELO_SCOPE_SQL
                          " AND EXISTS (SELECT 1 FROM json_each(vaelos.track_ids) WHERE value = ?)");
    st.bind(scope, uid);
    // The rewrites are gathered during the scan and applied after it, so vaelos is not updated
    // while the SELECT over it is still stepping.
    std::vector<std::pair<int64_t, std::string>> changed;
    while (st.step()) {
      // A list ["a","trk_1","b"] with uid "trk_1" becomes ["a","b"]. Text that does not parse as
      // an array becomes [].
      auto list = nlohmann::json::parse(st.view(1), nullptr, false);
      auto kept = nlohmann::json::array();
      if (list.is_array())
        for (auto& v : list)
          if (v != uid) kept.push_back(v);
      changed.emplace_back(st.i64(0), kept.dump());
    }
    for (auto& [vid, ids] : changed) db.prepare("UPDATE vaelos SET track_ids = ? WHERE id = ?").bind(ids, vid).run();
    tx.commit();
  }
  // This runs after the commit, so keys are released only once the delete has gone through.
  releaseObjects(app, db, keys);
}

void registerTrackRoutes(Router& r) {
  r.get("/api/tracks", listTracks);
  r.get("/api/tracks/{id}", getTrack);
  r.patch("/api/tracks/{id}", updateTrack);
  r.post("/api/tracks/bulk", bulkUpdate);
  r.del("/api/tracks/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto id = requireTrack(*db, scope, ctx.param("id"));
    // The path's id is the track uid, which is also used to take the track out of the vaelo lists.
    deleteTrackRow(ctx.app, *db, scope, id, ctx.param("id"));
    ctx.ok();
  });
}

}  // namespace vaelo::server
