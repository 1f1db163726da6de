// Tracks: the library list, one track, edits (details, analysis, rights), bulk edits, delete.
#include "api/access.hpp"
#include "api/tags.hpp"
#include "api/object_refs.hpp"
#include "api/routes.hpp"
#include "api/track_fields.hpp"
#include "api/track_json.hpp"
#include "api/track_list.hpp"
#include "domain/camelot.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <algorithm>
#include <set>

namespace vaelo::server {

namespace {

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

void getTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto id = requireTrack(*db, scope, ctx.param("id"));
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void updateTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto id = requireTrack(*db, scope, ctx.param("id"));
  auto set = [&](const char* sql, auto value) { db->prepare(sql).bind(value, id).run(); };

  if (auto v = f.text("title", 300)) {
    auto title = trimJs(*v);
    if (title.empty()) badRequest("A track needs a title.");
    set("UPDATE tracks SET title = ? WHERE id = ?", title);
  }
  if (auto v = f.text("artistName", 300)) set("UPDATE tracks SET artist_name = ? WHERE id = ?", trimJs(*v));
  if (auto v = f.text("status", 20)) {
    if (!isTrackStatus(*v)) badRequest("“status” has an unknown value.");
    set("UPDATE tracks SET status = ? WHERE id = ?", *v);
  }
  if (auto v = f.nullableText("versionLabel", 100)) {
    std::optional<std::string> label;
    if (*v && !trimJs(**v).empty()) label = trimJs(**v);
    set("UPDATE tracks SET version_label = ? WHERE id = ?", label);
  }
  if (auto v = f.boolean("isExplicit")) set("UPDATE tracks SET is_explicit = ? WHERE id = ?", *v);
  if (auto v = f.textList("tagIds", 500)) {
    set("UPDATE tracks SET tag_ids = ? WHERE id = ?", nlohmann::json(checkedTagIds(*db, scope, *v)).dump());
  }
  if (auto* v = f.value("artwork")) set("UPDATE tracks SET artwork = ? WHERE id = ?", artworkJson(*v));
  if (auto* v = f.value("credits"))
    set("UPDATE tracks SET credits = ? WHERE id = ?", v->is_null() ? std::string("[]") : creditsJson(*v));
  if (auto* v = f.value("splits"))
    set("UPDATE tracks SET splits = ? WHERE id = ?", v->is_null() ? std::string("[]") : splitsJson(*v));
  if (auto* v = f.value("clearance"))
    set("UPDATE tracks SET clearance = ? WHERE id = ?",
        v->is_null() ? std::optional<std::string>() : std::optional<std::string>(clearanceJson(*v)));
  if (auto* v = f.value("releaseInfo"))
    set("UPDATE tracks SET release_info = ? WHERE id = ?",
        v->is_null() ? std::optional<std::string>() : std::optional<std::string>(releaseInfoJson(*v)));

  if (auto v = f.nullableNumber("bpm")) {
    if (*v && (**v < 0 || **v > 999)) badRequest("“bpm” must be between 0 and 999.");
    set("UPDATE tracks SET bpm = ? WHERE id = ?", *v);
  }
  if (auto v = f.nullableNumber("energy")) {
    if (*v && (**v < 0 || **v > 1)) badRequest("“energy” must be between 0 and 1.");
    set("UPDATE tracks SET energy = ? WHERE id = ?", *v);
  }
  bool keyChanged = false;
  if (auto v = f.nullableText("key", 8)) {
    if (*v && !isKnownKey(**v)) badRequest("“key” must be a note name such as “C#” or “Eb”.");
    set("UPDATE tracks SET musical_key = ? WHERE id = ?", *v);
    keyChanged = true;
  }
  if (auto v = f.nullableText("scale", 8)) {
    if (*v && **v != "major" && **v != "minor") badRequest("“scale” must be “major” or “minor”.");
    set("UPDATE tracks SET scale = ? WHERE id = ?", *v);
    keyChanged = true;
  }
  if (keyChanged) {
    auto& st = db->prepare("SELECT musical_key, scale FROM tracks WHERE id = ?");
    st.bind(id);
    st.step();
    auto key = st.optText(0);
    auto scale = st.optText(1);
    st.reset();
    set("UPDATE tracks SET camelot = ? WHERE id = ?", camelotFor(key, scale));
  }
  if (auto v = f.text("analysisStatus", 10)) {
    if (*v != "pending" && *v != "running" && *v != "done" && *v != "failed")
      badRequest("“analysisStatus” must be “pending”, “running”, “done” or “failed”.");
    set("UPDATE tracks SET analysis_status = ? WHERE id = ?", *v);
  }
  set("UPDATE tracks SET updated_at = ? WHERE id = ?", nowIso());
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void bulkUpdate(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.fields();
  auto ids = f.textList("ids", 50000);
  if (!ids) badRequest("“ids” is required.");
  auto status = f.text("status", 20);
  if (status && !isTrackStatus(*status)) badRequest("“status” has an unknown value.");
  auto artist = f.text("artistName", 300);
  std::optional<nlohmann::json> addCredits;
  if (auto* v = f.value("addCredits")) addCredits = nlohmann::json::parse(creditsJson(*v, "addCredits"));
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto addTags = checkedTagIds(*db, scope, f.textList("addTagIds", 500).value_or(std::vector<std::string>{}));
  auto removeTags = f.textList("removeTagIds", 500).value_or(std::vector<std::string>{});
  int count = 0;
  std::set<std::string> seen;
  for (const auto& uid : *ids) {
    if (!seen.insert(uid).second) continue;
    auto& st = db->prepare("SELECT id, tag_ids, credits FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL);
    st.bind(uid, scope);
    if (!st.step()) continue;  // not the member's: skipped, as if absent
    auto id = st.i64(0);
    auto tags = nlohmann::json::parse(st.view(1), nullptr, false);
    auto credits = nlohmann::json::parse(st.isNull(2) ? std::string_view("[]") : st.view(2), nullptr, false);
    st.reset();
    if (!addTags.empty() || !removeTags.empty()) {
      std::vector<std::string> list;
      if (tags.is_array())
        for (auto& t : tags)
          if (t.is_string()) list.push_back(t);
      for (const auto& t : addTags)
        if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
      std::erase_if(list, [&](const std::string& t) {
        return std::find(removeTags.begin(), removeTags.end(), t) != removeTags.end();
      });
      db->prepare("UPDATE tracks SET tag_ids = ? WHERE id = ?").bind(nlohmann::json(list).dump(), id).run();
    }
    if (status) db->prepare("UPDATE tracks SET status = ? WHERE id = ?").bind(*status, id).run();
    if (artist && !trimJs(*artist).empty())
      db->prepare("UPDATE tracks SET artist_name = ? WHERE id = ?").bind(trimJs(*artist), id).run();
    if (addCredits && !addCredits->empty()) {
      if (!credits.is_array()) credits = nlohmann::json::array();
      for (auto& c : *addCredits) credits.push_back(c);
      db->prepare("UPDATE tracks SET credits = ? WHERE id = ?").bind(credits.dump(), id).run();
    }
    db->prepare("UPDATE tracks SET updated_at = ? WHERE id = ?").bind(nowIso(), id).run();
    ++count;
  }
  tx.commit();
  ctx.send({{"count", count}});
}

}  // namespace

// Removes a track with everything hanging off it; its files go once nothing refers to them.
void deleteTrackRow(App& app, Connection& db, const Scope& scope, int64_t id, const std::string& uid) {
  std::vector<std::string> keys;
  auto collect = [&](const char* sql) {
    auto& st = db.prepare(sql);
    st.bind(id);
    while (st.step())
      if (!st.isNull(0)) keys.push_back(st.text(0));
  };
  {
    Transaction tx(db);
    collect("SELECT audio_key FROM tracks WHERE id = ? UNION ALL SELECT artwork_key FROM tracks WHERE id = ?1");
    collect("SELECT object_key FROM track_versions WHERE track_id = ?");
    collect("SELECT object_key FROM alternates WHERE track_id = ?");
    collect("SELECT voice_key FROM comments WHERE track_id = ?");
    db.prepare("DELETE FROM tracks WHERE id = ?").bind(id).run();
    // Vaelos of the same space stop listing it.
    auto& st = db.prepare("SELECT id, track_ids FROM vaelos WHERE " VAELO_SCOPE_SQL
                          " AND EXISTS (SELECT 1 FROM json_each(vaelos.track_ids) WHERE value = ?)");
    st.bind(scope, uid);
    std::vector<std::pair<int64_t, std::string>> changed;
    while (st.step()) {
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
    deleteTrackRow(ctx.app, *db, scope, id, ctx.param("id"));
    ctx.ok();
  });
}

}  // namespace vaelo::server
