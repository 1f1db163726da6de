// The artist roster of a library (personal or workspace): name, bio, links and an image. An
// artist's tracks are the library tracks credited to that artist name.
#include "api/access.hpp"
#include "api/object_refs.hpp"
#include "api/pictures.hpp"
#include "api/routes.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

// Resolves a public uid to the internal row id, searching only the caller's scope, so an artist of
// another library gets the same 404 as one that does not exist.
int64_t requireArtist(Connection& db, const Scope& scope, std::string_view uid) {
  auto id = db.queryOne<int64_t>("SELECT id FROM artists WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) throw HttpError(404, "Artist not found.");
  return *id;
}

// The JSON "id" is the public uid, while the id argument is the internal row. An artist's tracks
// are found by matching the artist's name, case-insensitively and within the same scope, and are
// listed newest-added first with the row id breaking ties. Renaming an artist therefore changes
// which tracks it counts.
nlohmann::json artistJson(Context& ctx, Connection& db, const Scope& scope, int64_t id) {
  auto& st = db.prepare("SELECT uid, name, bio, links, image_key, created_at, updated_at FROM artists WHERE id = ?");
  st.bind(id);
  st.step();
  nlohmann::json a = {{"id", st.text(0)},
                      {"name", st.text(1)},
                      {"bio", st.isNull(2) ? nlohmann::json(nullptr) : nlohmann::json(st.text(2))},
                      {"links", nlohmann::json::parse(st.view(3), nullptr, false)},
                      {"imageUrl", st.isNull(4) ? nlohmann::json(nullptr)
                                                : nlohmann::json(mediaUrl(ctx.app, ctx.origin(), st.view(4)))},
                      {"createdAt", st.text(5)},
                      {"updatedAt", st.text(6)}};
  // The name is kept as its own string before reset, because the second query binds it after this
  // row is gone.
  auto name = st.text(1);
  st.reset();
  auto& tracks = db.prepare("SELECT uid FROM tracks WHERE artist_name = ? COLLATE NOCASE AND " VAELO_SCOPE_SQL
                            " ORDER BY added_at DESC, id DESC");
  tracks.bind(name, scope);
  auto ids = nlohmann::json::array();
  while (tracks.step()) ids.push_back(tracks.text(0));
  // trackCount is always the length of trackIds.
  a["trackCount"] = ids.size();
  a["trackIds"] = std::move(ids);
  return a;
}

// Links: a list of {label, url} with http(s) addresses.
std::string linksJson(const nlohmann::json* value) {
  // A missing or null "links" is stored as "[]", so the column always holds a JSON array.
  if (!value || value->is_null()) return "[]";
  if (!value->is_array() || value->size() > 50) badRequest("“links” must be a list of at most 50 {label, url}.");
  auto out = nlohmann::json::array();
  for (const auto& l : *value) {
    if (!l.is_object() || !l.contains("url") || !l["url"].is_string()) badRequest("Each link needs a “url”.");
    auto url = trimJs(l["url"].get<std::string>());
    checkText("url", url, 2000);
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) badRequest("Links must start with http:// or https://.");
    // The label is optional, and a label that is not a string becomes "".
    std::string label = l.contains("label") && l["label"].is_string() ? trimJs(l["label"].get<std::string>()) : "";
    checkText("label", label, 100);
    // Only label and url are kept; any other keys in an entry are dropped.
    out.push_back({{"label", label}, {"url", url}});
  }
  return out.dump();
}

// requireText is given a limit of 200. A name that trims to nothing, such as "   ", is refused.
std::string checkedName(Fields& f) {
  auto name = trimJs(f.requireText("name", 200));
  if (name.empty()) badRequest("An artist needs a name.");
  return name;
}

}  // namespace

void registerArtistRoutes(Router& r) {
  // Artists are ordered by name ignoring case, with the id breaking ties. All ids are collected
  // before any JSON is built, so this statement has finished stepping before artistJson runs its
  // own queries on the same connection.
  r.get("/api/artists", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto& st = db->prepare("SELECT id FROM artists WHERE " VAELO_SCOPE_SQL " ORDER BY name COLLATE NOCASE, id");
    st.bind(scope);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(st.i64(0));
    auto list = nlohmann::json::array();
    for (auto id : ids) list.push_back(artistJson(ctx, *db, scope, id));
    ctx.send({{"artists", list}});
  });
  r.get("/api/artists/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    ctx.send({{"artist", artistJson(ctx, *db, scope, requireArtist(*db, scope, ctx.param("id")))}});
  });
  r.post("/api/artists", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto f = ctx.fields();
    auto name = checkedName(f);
    // nullableText gives a nested optional, and value_or(std::nullopt) turns both an absent bio
    // and an explicit null into a NULL bio.
    auto bio = f.nullableText("bio", 10000).value_or(std::nullopt);
    auto links = linksJson(f.value("links"));
    auto db = ctx.app.db.lease();
    auto now = nowIso();
    // The new row takes its owner and workspace from the scope. It starts with no image_key, so
    // imageUrl is null.
    db->prepare(
          "INSERT INTO artists (uid, owner_id, workspace_id, name, bio, links, created_at, updated_at) VALUES (?, ?, ?, "
          "?, ?, ?, ?, ?)")
        .bind(newId("art"), scope.memberId, scope.workspaceId, name, bio, links, now, now)
        .run();
    ctx.send({{"artist", artistJson(ctx, *db, scope, db->lastInsertRowId())}});
  });
  r.patch("/api/artists/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto f = ctx.fields();
    auto db = ctx.app.db.lease();
    // Every field update and the updated_at stamp run in one transaction, which is committed only
    // after all checks have passed.
    Transaction tx(*db);
    auto id = requireArtist(*db, scope, ctx.param("id"));
    if (f.has("name")) db->prepare("UPDATE artists SET name = ? WHERE id = ?").bind(checkedName(f), id).run();
    // An absent bio leaves the bio unchanged, and an explicit null clears it.
    if (auto bio = f.nullableText("bio", 10000)) db->prepare("UPDATE artists SET bio = ? WHERE id = ?").bind(*bio, id).run();
    if (f.has("links")) db->prepare("UPDATE artists SET links = ? WHERE id = ?").bind(linksJson(f.value("links")), id).run();
    // updated_at moves forward even when the request changes no field.
    db->prepare("UPDATE artists SET updated_at = ? WHERE id = ?").bind(nowIso(), id).run();
    tx.commit();
    ctx.send({{"artist", artistJson(ctx, *db, scope, id)}});
  });
  r.del("/api/artists/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto id = requireArtist(*db, scope, ctx.param("id"));
    // The image key is read before the row is deleted, so the stored picture can be released
    // afterwards.
    auto& st = db->prepare("SELECT image_key FROM artists WHERE id = ?");
    st.bind(id);
    st.step();
    auto image = st.optText(0);
    st.reset();
    db->prepare("DELETE FROM artists WHERE id = ?").bind(id).run();
    if (image) releaseObjects(ctx.app, *db, {*image});
    ctx.ok();
  });
  r.post("/api/artists/{id}/image", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    {
      // The first lease lives only inside this block, so no connection is held while the upload is
      // stored. The artist is checked first, so no picture is stored for a missing artist.
      auto db = ctx.app.db.lease();
      requireArtist(*db, scope, ctx.param("id"));
    }
    auto key = storePicture(ctx, "artist-images");
    auto db = ctx.app.db.lease();
    // The artist is looked up again after storing, because it may have been deleted while no lease
    // was held.
    auto id = requireArtist(*db, scope, ctx.param("id"));
    auto& st = db->prepare("SELECT image_key FROM artists WHERE id = ?");
    st.bind(id);
    st.step();
    auto old = st.optText(0);
    st.reset();
    db->prepare("UPDATE artists SET image_key = ?, updated_at = ? WHERE id = ?").bind(key, nowIso(), id).run();
    // The old picture is released only when it differs from the new key.
    if (old && *old != key) releaseObjects(ctx.app, *db, {*old});
    ctx.send({{"artist", artistJson(ctx, *db, scope, id)}});
  }, {.multipart = true});
}

}  // namespace vaelo::server
