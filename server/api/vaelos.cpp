// Vaelos: manual collections in the member's order, and smart ones whose tracks are the
// library tracks matching their rules, recomputed on every read.
#include "api/access.hpp"
#include "api/object_refs.hpp"
#include "api/pictures.hpp"
#include "api/plays.hpp"
#include "api/routes.hpp"
#include "api/tags.hpp"
#include "domain/track_fields.hpp"
#include "api/track_json.hpp"
#include "domain/filter.hpp"
#include "domain/library.hpp"
#include "domain/vaelos.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <algorithm>
#include <set>

namespace vaelo::server {

namespace {

// vaeloJson reads columns by position (1 uid, 5 track_ids, 6 is_smart, 7 smart_rules, 8 cover, 9
// artwork_key, and so on), so adding or reordering columns means shifting those indexes. The text
// ends inside the WHERE clause, so callers append " AND …" or " ORDER BY …" and bind the scope
// values before any of their own.
constexpr const char* kVaeloSelect =
    "SELECT id, uid, name, artist, kind, track_ids, is_smart, smart_rules, cover, artwork_key, folder, tag_ids, "
    "release_info, updated_at, created_at FROM vaelos WHERE " VAELO_SCOPE_SQL;

// Builds the JSON for the row the caller has already stepped to, and neither steps nor resets the
// statement. A manual vaelo returns its stored track_ids as they are. A smart vaelo gets trackIds
// recomputed from the library rows and its rules on every call, so a listing passes the same
// LazyLibrary for every row. cover and tag_ids are parsed without a fallback, so malformed stored
// JSON throws.
nlohmann::json vaeloJson(App& app, const std::string& origin, const Statement& st, LazyLibrary& library) {
  bool smart = st.i64(6) != 0;
  nlohmann::json v = {{"id", st.text(1)},
                      {"name", st.text(2)},
                      {"artist", st.isNull(3) ? nlohmann::json(nullptr) : nlohmann::json(st.text(3))},
                      {"kind", st.text(4)},
                      {"isSmart", smart},
                      {"cover", nlohmann::json::parse(st.view(8))},
                      {"folder", st.isNull(10) ? nlohmann::json(nullptr) : nlohmann::json(st.text(10))},
                      {"tagIds", nlohmann::json::parse(st.view(11))},
                      {"releaseInfo", st.isNull(12) ? nlohmann::json::object() : nlohmann::json::parse(st.view(12))},
                      {"updatedAt", st.text(13)},
                      {"createdAt", st.text(14)}};
  // The key is left out entirely, not set to null, when the vaelo has no artwork.
  if (!st.isNull(9)) v["artworkUrl"] = mediaUrl(app, origin, st.view(9));
  if (smart) {
    // A NULL smart_rules column reaches smartRules as nullopt.
    auto rules = smartRules(st.isNull(7) ? std::nullopt : std::optional(st.view(7)));
    v["smartRules"] = rules;
    v["trackIds"] = smartTrackUids(library.rows(), rules);
  } else {
    v["trackIds"] = nlohmann::json::parse(st.view(5));
  }
  return v;
}

// Answers 404 when the row is not in the caller's scope. The statement is a reference owned by the
// connection, so it is reset only after vaeloJson has read the row.
nlohmann::json loadVaelo(Context& ctx, Connection& db, const Scope& scope, int64_t id) {
  auto& st = db.prepare(std::string(kVaeloSelect) + " AND id = ?");
  st.bind(scope, id);
  if (!st.step()) throw HttpError(404, "Vaelo not found.");
  LazyLibrary library(db, scope);
  auto v = vaeloJson(ctx.app, ctx.origin(), st, library);
  st.reset();
  return v;
}

// Tag ids are checked against the scope by checkedTagIds and stored as JSON array text.
std::string tagIdsJson(Connection& db, const Scope& scope, const std::vector<std::string>& ids) {
  return nlohmann::json(checkedTagIds(db, scope, ids)).dump();
}

// Absent or whitespace-only text becomes nullopt, for example "  " gives nullopt and " Ana " gives
// "Ana", so blank values are stored as NULL.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = trimJs(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Every field is validated before a connection is leased. kind defaults to "vaelo", and smart
// rules are normalized through LibraryFilter before they are stored as JSON text.
void createVaelo(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.createFields();
  auto name = trimJs(f.requireText("name", 200));
  if (name.empty()) badRequest("A vaelo needs a name.");
  auto kind = f.text("kind", 20).value_or("vaelo");
  if (kind != "vaelo" && kind != "project") badRequest("“kind” must be “vaelo” or “project”.");
  bool smart = f.boolean("isSmart").value_or(false);
  std::optional<std::string> rules;
  if (smart) {
    auto* r = f.object("smartRules");
    if (!r) badRequest("A smart vaelo needs its “smartRules”.");
    rules = LibraryFilter::fromJson(*r).normalized().dump();
  }
  auto db = ctx.app.db.lease();
  std::string trackIds = "[]";
  // For a smart vaelo any trackIds sent are ignored and "[]" is stored. updateVaelo refuses them
  // instead.
  if (auto ids = f.textList("trackIds", 50000); ids && !smart) trackIds = ownTrackIds(*db, scope, *ids);
  std::string tagIds = "[]";
  if (auto tags = f.textList("tagIds", 500)) tagIds = tagIdsJson(*db, scope, *tags);
  auto artist = f.nullableText("artist", 300);
  auto folder = f.nullableText("folder", 200);
  // The cover palette is derived from the new uid, so it is fixed at creation.
  auto uid = newId("vlo");
  auto now = nowIso();
  // artist and folder are bound as NULL both when they are missing and when they are null or
  // blank. Otherwise they are trimmed.
  db->prepare(
        "INSERT INTO vaelos (uid, owner_id, workspace_id, name, artist, kind, track_ids, is_smart, smart_rules, cover, "
        "folder, tag_ids, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(uid, scope.memberId, scope.workspaceId, name, artist ? trimmedOrNull(*artist) : std::nullopt, kind,
            trackIds, smart, rules, paletteFor(uid), folder ? trimmedOrNull(*folder) : std::nullopt, tagIds, now, now)
      .run();
  // The row id is read right after the INSERT on the same leased connection.
  auto id = db->lastInsertRowId();
  ctx.send({{"vaelo", loadVaelo(ctx, *db, scope, id)}});
}

// Partial update: each field present in the body is written by its own UPDATE inside one
// transaction. A badRequest thrown part way through leaves the earlier UPDATEs uncommitted,
// because commit is reached only at the end.
void updateVaelo(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto id = requireVaelo(*db, scope, ctx.param("id"));
  auto set = [&](const char* sql, auto value) { db->prepare(sql).bind(value, id).run(); };
  // is_smart decides whether trackIds or smartRules may be sent. This handler never changes the
  // flag itself.
  auto& st = db->prepare("SELECT is_smart FROM vaelos WHERE id = ?");
  st.bind(id);
  // The step result goes unchecked because requireVaelo has just found this row in the same
  // transaction.
  st.step();
  bool smart = st.i64(0) != 0;
  st.reset();
  if (auto v = f.text("name", 200)) {
    auto name = trimJs(*v);
    if (name.empty()) badRequest("A vaelo needs a name.");
    set("UPDATE vaelos SET name = ? WHERE id = ?", name);
  }
  // An absent field leaves the column alone, while null or blank text clears it to NULL.
  if (auto v = f.nullableText("artist", 300)) set("UPDATE vaelos SET artist = ? WHERE id = ?", trimmedOrNull(*v));
  if (auto v = f.nullableText("folder", 200)) set("UPDATE vaelos SET folder = ? WHERE id = ?", trimmedOrNull(*v));
  if (auto v = f.text("kind", 20)) {
    if (*v != "vaelo" && *v != "project") badRequest("“kind” must be “vaelo” or “project”.");
    set("UPDATE vaelos SET kind = ? WHERE id = ?", *v);
  }
  if (auto v = f.textList("tagIds", 500)) set("UPDATE vaelos SET tag_ids = ? WHERE id = ?", tagIdsJson(*db, scope, *v));
  // A null releaseInfo clears the column. Any other value goes through releaseInfoJson.
  if (auto* v = f.value("releaseInfo"))
    set("UPDATE vaelos SET release_info = ? WHERE id = ?",
        v->is_null() ? std::optional<std::string>() : std::optional<std::string>(releaseInfoJson(*v)));
  // track ids are checked against the scope by ownTrackIds before they are stored.
  if (auto ids = f.textList("trackIds", 50000)) {
    if (smart) badRequest("A smart vaelo fills itself from its rules; tracks can’t be added by hand.");
    set("UPDATE vaelos SET track_ids = ? WHERE id = ?", ownTrackIds(*db, scope, *ids));
  }
  if (auto* rules = f.object("smartRules")) {
    if (!smart) badRequest("Only a smart vaelo has rules.");
    set("UPDATE vaelos SET smart_rules = ? WHERE id = ?", LibraryFilter::fromJson(*rules).normalized().dump());
  }
  set("UPDATE vaelos SET updated_at = ? WHERE id = ?", nowIso());
  // updated_at has already been bumped, even for a body that changed nothing else.
  tx.commit();
  ctx.send({{"vaelo", loadVaelo(ctx, *db, scope, id)}});
}

// Stats come from loadVaelo's trackIds, so for a smart vaelo they follow its current rules. The
// per-track list uses an inner join, so tracks with no plays are missing from it.
void vaeloStats(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto id = requireVaelo(*db, scope, ctx.param("id"));
  auto vaelo = loadVaelo(ctx, *db, scope, id);
  // Plays of the vaelo's tracks, most played first.
  auto tracks = nlohmann::json::array();
  auto& st = db->prepare(
      "SELECT t.uid, t.title, COUNT(p.id) FROM tracks t JOIN plays p ON p.track_id = t.id WHERE t.uid IN "
      "(SELECT value FROM json_each(?)) AND " VAELO_SCOPE_SQL " GROUP BY t.id ORDER BY COUNT(p.id) DESC, t.title");
  // Bind order: the JSON array of uids for json_each, then the scope values for VAELO_SCOPE_SQL.
  st.bind(vaelo["trackIds"].dump(), scope);
  while (st.step()) tracks.push_back({{"trackId", st.text(0)}, {"title", st.text(1)}, {"count", st.i64(2)}});
  // Listener statistics over the same plays, through a temporary list of row ids.
  auto& ids = db->prepare(
      "SELECT COALESCE(json_group_array(t.id), '[]') FROM tracks t WHERE t.uid IN (SELECT value FROM json_each(?)) AND " VAELO_SCOPE_SQL);
  // Converts the same uids into row ids, collected as JSON array text that playStatsJson binds
  // into its own json_each condition.
  ids.bind(vaelo["trackIds"].dump(), scope);
  ids.step();
  auto rowIds = ids.text(0);
  ids.reset();
  // The condition text is spliced into playStatsJson's query and rowIds fills its placeholder. The
  // statistics are computed for the caller's own member id.
  auto stats = playStatsJson(*db, ctx.me().id, "p.track_id IN (SELECT value FROM json_each(?))", rowIds);
  ctx.send({{"totalPlays", stats["count"]},
            {"uniqueListeners", stats["uniqueListeners"]},
            {"tracks", tracks},
            {"listeners", stats["listeners"]}});
}

// The vaelo is checked before the picture is stored, so a refused request stores nothing. The
// first lease ends before the upload is stored, so no connection is held during it. The vaelo is
// then looked up again, since it could have been deleted in the meantime.
void uploadCover(Context& ctx) {
  auto scope = scopeOf(ctx);
  {
    auto db = ctx.app.db.lease();
    requireVaelo(*db, scope, ctx.param("id"));
  }
  auto key = storePicture(ctx, "vaelo-art");
  auto db = ctx.app.db.lease();
  auto id = requireVaelo(*db, scope, ctx.param("id"));
  auto& st = db->prepare("SELECT artwork_key FROM vaelos WHERE id = ?");
  st.bind(id);
  st.step();
  auto old = st.optText(0);
  st.reset();
  db->prepare("UPDATE vaelos SET artwork_key = ?, updated_at = ? WHERE id = ?").bind(key, nowIso(), id).run();
  // The old picture is released only after the row points at the new key, and only when the key
  // really changed.
  if (old && *old != key) releaseObjects(ctx.app, *db, {*old});
  ctx.send({{"vaelo", loadVaelo(ctx, *db, scope, id)}});
}

}  // namespace

void registerVaeloRoutes(Router& r) {
  r.get("/api/vaelos", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    // Most recently updated first, with id descending breaking ties.
    auto& st = db->prepare(std::string(kVaeloSelect) + " ORDER BY updated_at DESC, id DESC");
    st.bind(scope);
    // One LazyLibrary is shared by every smart vaelo in the listing.
    LazyLibrary library(*db, scope);
    auto list = nlohmann::json::array();
    auto origin = ctx.origin();
    while (st.step()) list.push_back(vaeloJson(ctx.app, origin, st, library));
    ctx.send({{"vaelos", list}});
  });
  r.get("/api/vaelos/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    ctx.send({{"vaelo", loadVaelo(ctx, *db, scope, requireVaelo(*db, scope, ctx.param("id")))}});
  });
  r.post("/api/vaelos", createVaelo, {.idempotent = true});
  r.patch("/api/vaelos/{id}", updateVaelo);
  // The artwork key is read before the row is deleted, so its object can be released once nothing
  // references it.
  r.del("/api/vaelos/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto id = requireVaelo(*db, scope, ctx.param("id"));
    auto& st = db->prepare("SELECT artwork_key FROM vaelos WHERE id = ?");
    st.bind(id);
    st.step();
    auto art = st.optText(0);
    st.reset();
    db->prepare("DELETE FROM vaelos WHERE id = ?").bind(id).run();
    if (art) releaseObjects(ctx.app, *db, {*art});
    ctx.ok();
  });
  r.get("/api/vaelos/{id}/stats", vaeloStats);
  r.post("/api/vaelos/{id}/cover", uploadCover, {.multipart = true});
}

}  // namespace vaelo::server
