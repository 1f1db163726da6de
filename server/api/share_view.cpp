// A shared item as the program opens it for a member: the share, its tracks and (for a vaelo)
// the vaelo, readable by exactly the members who may save and play through the share. Tracks
// carry only what the share includes: audio and cover always, a download address only with
// download permission, credits, release details, lyrics, splits and clearance by its scope.
// The first read by each member other than the owner counts one open.
#include "api/routes.hpp"
#include "api/shares.hpp"
#include "api/tagged_download.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

bool includes(const ShareRecord& s, const char* part) { return s.scope.value(part, false) == true; }

std::string sharedTracksJson(Connection& db, App& app, const std::string& origin, const ShareRecord& s,
                             const std::vector<int64_t>& rows) {
  std::string body;
  JsonOut out(body);
  out.beginArray();
  for (auto row : rows) {
    auto& st = db.prepare("SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.id = ?");
    st.bind(row);
    // The lyrics are read with another statement; this one stays on its row.
    if (st.step()) writeTrack(out, st, app, origin, TrackShowing::shared(s, db));
    st.reset();
  }
  out.endArray();
  return body;
}

nlohmann::json sharedVaeloJson(Connection& db, App& app, const std::string& origin, const ShareRecord& s,
                               int64_t vaeloRow, const std::vector<int64_t>& trackRows) {
  auto& st = db.prepare(
      "SELECT uid, name, artist, kind, cover, artwork_key, release_info, created_at, updated_at FROM vaelos WHERE id = ?");
  st.bind(vaeloRow);
  if (!st.step()) return nullptr;
  auto cover = nlohmann::json::parse(st.view(4), nullptr, false);
  nlohmann::json v = {{"id", st.text(0)},
                      {"name", st.text(1)},
                      {"artist", st.isNull(2) ? nlohmann::json(nullptr) : nlohmann::json(st.text(2))},
                      {"kind", st.text(3)},
                      {"isSmart", false},
                      {"cover", cover.is_discarded() ? nlohmann::json(nullptr) : cover},
                      {"folder", nullptr},
                      {"tagIds", nlohmann::json::array()},
                      {"releaseInfo", nlohmann::json::object()},
                      {"createdAt", st.text(7)},
                      {"updatedAt", st.text(8)}};
  if (!st.isNull(5)) {
    std::optional<int64_t> notAfter;
    if (s.expiresAt) notAfter = unixFromIso(*s.expiresAt);
    v["artworkUrl"] = origin + app.presigner.mediaPath(st.view(5), "", notAfter);
  }
  if (includes(s, "releaseInfo") && !st.isNull(6)) {
    auto info = nlohmann::json::parse(st.view(6), nullptr, false);
    if (info.is_object()) v["releaseInfo"] = info;
  }
  st.reset();
  auto ids = nlohmann::json::array();
  for (auto row : trackRows) {
    auto& t = db.prepare("SELECT uid FROM tracks WHERE id = ?");
    t.bind(row);
    if (t.step()) ids.push_back(t.text(0));
    t.reset();
  }
  v["trackIds"] = std::move(ids);
  return v;
}

void answerShare(Context& ctx, Connection& db, const ShareRecord& s) {
  auto target = shareTargetRow(db, s);
  if (!target) throw HttpError(404, "What was shared here no longer exists.");
  if (s.ownerId != ctx.me().id) {
    Transaction tx(db);
    db.prepare("INSERT OR IGNORE INTO share_member_opens (share_id, member_id, opened_at) VALUES (?, ?, ?)")
        .bind(s.id, ctx.me().id, nowIso())
        .run();
    if (db.changes() > 0) countOpen(db, s);
    tx.commit();
  }
  auto origin = ctx.origin();
  auto rows = shareTrackRows(db, s);
  std::string body = "{\"share\":";
  body += shareJsonOf(ctx, db, s.id).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  body += ",\"tracks\":" + sharedTracksJson(db, ctx.app, origin, s, rows);
  body += ",\"vaelo\":";
  auto vaelo = s.targetType == "vaelo" ? sharedVaeloJson(db, ctx.app, origin, s, *target, rows) : nlohmann::json(nullptr);
  body += vaelo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  body += "}";
  ctx.sendJsonText(std::move(body));
}

void getShare(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto share = shareAccess(ctx, *db, ctx.param("slug"), std::nullopt);
  answerShare(ctx, *db, share);
}

void unlockShare(Context& ctx) {
  auto password = ctx.fields().text("password", 200);
  auto db = ctx.app.db.lease();
  auto share = shareAccess(ctx, *db, ctx.param("slug"), password);
  answerShare(ctx, *db, share);
}

}  // namespace

void registerShareViewRoutes(Router& r) {
  r.get("/api/share/{slug}", getShare);
  r.post("/api/share/{slug}/unlock", unlockShare);
}

}  // namespace vaelo::server
