// Play reports, per-track listening statistics and the member's recently played tracks.
#include "api/plays.hpp"
#include "api/access.hpp"
#include "api/routes.hpp"
#include "api/shares.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

// Counts the plays that condition selects and returns one row per listener. A member's plays group
// by listener id. Plays with no listener group by share id, so each share link's anonymous plays
// form one row, and plays with neither fall together under the key "share:". Example: three plays
// by member 7 and two anonymous plays through share S give two rows, member 7 first, with
// totalPlays 5.
template <class Value>
nlohmann::json statsFor(Connection& db, int64_t viewerId, const std::string& condition, const Value& value,
                        int& totalPlays) {
  // condition selects the plays (alias p); listeners grouped by member, link plays by share.
  std::string sql =
      "SELECT p.listener_id, u.display_name, u.username, u.settings, COUNT(*), MAX(p.played_at), p.share_id "
      "FROM plays p LEFT JOIN users u ON u.id = p.listener_id WHERE " +
      condition +
      " GROUP BY COALESCE(CAST(p.listener_id AS TEXT), 'share:' || COALESCE(p.share_id, '')) "
      "ORDER BY COUNT(*) DESC, MAX(p.played_at) DESC";
  auto& st = db.prepare(sql);
  st.bind(value);
  auto listeners = nlohmann::json::array();
  // totalPlays is an out parameter and is summed from zero across the rows.
  totalPlays = 0;
  while (st.step()) {
    nlohmann::json row = {{"count", st.i64(4)}, {"lastPlayedAt", st.text(5)}};
    totalPlays += static_cast<int>(st.i64(4));
    // Only member rows carry names; anonymous share rows keep just count and lastPlayedAt.
    if (!st.isNull(0)) {
      // Parsing without exceptions turns bad settings into a non-object, so such a member stays
      // visible.
      auto settings = nlohmann::json::parse(st.view(3), nullptr, false);
      // A member who set showListenActivity to false is still counted but left unnamed, except for
      // the viewer's own row.
      bool hidden = st.i64(0) != viewerId && settings.is_object() && settings.value("showListenActivity", true) == false;
      if (!hidden) {
        row["displayName"] = st.text(1);
        if (!st.isNull(2)) row["username"] = st.text(2);
      }
    }
    listeners.push_back(std::move(row));
  }
  return listeners;
}

}  // namespace

// uniqueListeners is the number of groups, so one share link's anonymous plays count as a single
// listener.
template <class Value>
nlohmann::json statsJson(Connection& db, int64_t viewerId, const std::string& condition, const Value& value) {
  int plays = 0;
  auto listeners = statsFor(db, viewerId, condition, value, plays);
  return {{"count", plays}, {"uniqueListeners", listeners.size()}, {"listeners", listeners}};
}

// The two overloads let callers bind either an integer or a text value to the single placeholder
// in condition.
nlohmann::json playStatsJson(Connection& db, int64_t viewerId, const std::string& condition, int64_t value) {
  return statsJson(db, viewerId, condition, value);
}
nlohmann::json playStatsJson(Connection& db, int64_t viewerId, const std::string& condition, const std::string& value) {
  return statsJson(db, viewerId, condition, value);
}

void registerPlayRoutes(Router& r) {
  r.post("/api/tracks/{id}/play", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    const auto& uid = ctx.param("id");
    // A track in the request's scope gets a plain play row under the member's id.
    if (auto trackId = findTrack(*db, scope, uid)) {
      db->prepare("INSERT INTO plays (track_id, listener_id, played_at) VALUES (?, ?, ?)")
          .bind(*trackId, ctx.me().id, nowIso())
          .run();
      return ctx.ok();
    }
    // A track that reaches the member through a live share: the play is the share's.
    auto row = trackRowByUid(*db, uid);
    // Otherwise the track must be reached through a share to this member. Without one, the answer
    // is 404, the same as an unknown uid.
    auto share = row ? shareReachingTrack(*db, ctx.me().id, ctx.me().uid, *row, uid) : std::nullopt;
    if (!share) throw HttpError(404, "Track not found.");
    // Counting a play through a share may write several rows, so it runs in one transaction.
    Transaction tx(*db);
    countPlay(*db, *share, *row, ctx.me().id);
    tx.commit();
    ctx.ok();
  });
  r.get("/api/tracks/{id}/plays", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto trackId = requireTrack(*db, scope, ctx.param("id"));
    ctx.send({{"stats", playStatsJson(*db, ctx.me().id, "p.track_id = ?", trackId)}});
  });
  r.get("/api/recents", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto origin = ctx.origin();
    // Each track's latest play is taken by the highest play id, not by played_at. The scope filter
    // drops tracks the member can no longer reach, and at most 50 come back, newest first.
    auto& st = db->prepare(
        "SELECT " VAELO_TRACK_COLUMNS " FROM tracks t JOIN (SELECT track_id, MAX(id) AS last FROM plays "
        "WHERE listener_id = ? GROUP BY track_id) r ON r.track_id = t.id WHERE " VAELO_SCOPE_SQL
        " ORDER BY r.last DESC LIMIT 50");
    st.bind(ctx.me().id, scope);
    auto alternates = alternatesByTrack(*db, ctx.app, origin, scope, std::nullopt);
    ctx.sendJsonText(trackListAnswer(st, ctx.app, origin, alternates));
  });
}

}  // namespace vaelo::server
