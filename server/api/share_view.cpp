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

void writeSharedTrack(JsonOut& out, Connection& db, const Statement& r, App& app, const std::string& origin,
                      const ShareRecord& s) {
  std::optional<int64_t> notAfter;
  if (s.expiresAt) notAfter = unixFromIso(*s.expiresAt);
  out.beginObject();
  out.key("id").string(r.view(1));
  out.key("title").string(r.view(2));
  out.key("artistName").string(r.view(3));
  out.key("artwork").raw(r.view(13));
  if (!r.isNull(12)) out.key("artworkUrl").string(origin + app.presigner.mediaPath(r.view(12), "", notAfter));
  if (!r.isNull(11)) {
    auto audio = origin + app.presigner.mediaPath(r.view(11), downloadName(r.view(2), r.view(9)), notAfter);
    out.key("audioUrl").string(audio);
    if (s.canDownload()) {
      TagGrant grant{.trackUid = r.text(1), .credits = includes(s, "credits"),
                     .releaseInfo = includes(s, "releaseInfo"), .shareSlug = s.slug};
      out.key("downloadUrl").string(audio + "&download=1" + tagQuery(app, r.view(11), grant));
    }
  }
  if (!r.isNull(14)) out.key("peaks").raw(r.view(14));
  out.key("durationSeconds").number(r.real(8));
  out.key("fileFormat").string(r.view(9));
  out.key("fileSizeBytes").integer(r.i64(10));
  out.key("status").string(r.view(4));
  out.key("isExplicit").boolean(r.i64(5) != 0);
  out.key("addedAt").string(r.view(6));
  out.key("tagIds").raw("[]");  // the owner's tags mean nothing to others
  writeTrackAnalysis(out, r);
  out.key("versionLabel").stringOrNull(r.optText(7));
  if (includes(s, "clearance") && !r.isNull(22)) out.key("clearance").raw(r.view(22));
  if (includes(s, "releaseInfo") && !r.isNull(23)) out.key("releaseInfo").raw(r.view(23));
  out.key("credits").rawOr(includes(s, "credits") ? r.view(24) : std::string_view(), "[]");
  out.key("splits").rawOr(includes(s, "splits") ? r.view(25) : std::string_view(), "[]");
  out.key("alternates").raw("[]");
  if (includes(s, "lyrics")) {
    auto& ly = db.prepare("SELECT content, segments, is_instrumental FROM lyrics WHERE track_id = ?");
    ly.bind(r.i64(0));
    out.key("lyrics");
    if (ly.step()) {
      out.beginObject();
      out.key("content").string(ly.view(0));
      out.key("segments").rawOr(ly.view(1), "[]");
      out.key("isInstrumental").boolean(ly.i64(2) != 0);
      out.endObject();
    } else {
      out.null();
    }
    ly.reset();
  }
  out.endObject();
}

std::string sharedTracksJson(Connection& db, App& app, const std::string& origin, const ShareRecord& s,
                             const std::vector<int64_t>& rows) {
  std::string body;
  JsonOut out(body);
  out.beginArray();
  for (auto row : rows) {
    auto& st = db.prepare("SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.id = ?");
    st.bind(row);
    if (st.step()) {
      // writeSharedTrack reads lyrics with another statement; this one stays on its row.
      writeSharedTrack(out, db, st, app, origin, s);
    }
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
  auto share = requireShareAccess(ctx, *db, ctx.param("slug"), std::nullopt);
  answerShare(ctx, *db, share);
}

void unlockShare(Context& ctx) {
  auto password = ctx.fields().text("password", 200);
  auto db = ctx.app.db.lease();
  auto share = requireShareAccess(ctx, *db, ctx.param("slug"), password);
  answerShare(ctx, *db, share);
}

}  // namespace

void registerShareViewRoutes(Router& r) {
  r.get("/api/share/{slug}", getShare);
  r.post("/api/share/{slug}/unlock", unlockShare);
}

}  // namespace vaelo::server
