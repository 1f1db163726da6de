// Music videos of a library: an uploaded video file with a title, a description and
// optionally the library track it belongs to.
#include "api/access.hpp"
#include "api/object_refs.hpp"
#include "api/routes.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <cctype>

namespace vaelo::server {

namespace {

// The extension is compared exactly as ObjectStore::extensionOf returns it, with no case folding
// here.
bool isVideoExtension(const std::string& ext) { return ext == "mp4" || ext == "mov" || ext == "m4v" || ext == "webm"; }

// Answers 404 when the video is missing or outside the caller's scope.
int64_t requireVideo(Connection& db, const Scope& scope, std::string_view uid) {
  auto id = db.queryOne<int64_t>("SELECT id FROM videos WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) throw HttpError(404, "Video not found.");
  return *id;
}

// Steps without checking the result, so callers must pass an id known to exist. downloadUrl
// appends "&download=1", which assumes the URL from mediaUrl already has a query string.
nlohmann::json videoJson(Context& ctx, Connection& db, int64_t id) {
  auto& st = db.prepare(
      "SELECT uid, title, description, track_uid, object_key, file_format, file_size_bytes, created_at, updated_at "
      "FROM videos WHERE id = ?");
  st.bind(id);
  st.step();
  auto url = mediaUrl(ctx.app, ctx.origin(), st.view(4), downloadName(st.view(1), st.view(5)));
  nlohmann::json v = {{"id", st.text(0)},
                      {"title", st.text(1)},
                      {"description", st.isNull(2) ? nlohmann::json(nullptr) : nlohmann::json(st.text(2))},
                      {"trackId", st.isNull(3) ? nlohmann::json(nullptr) : nlohmann::json(st.text(3))},
                      {"videoUrl", url},
                      {"downloadUrl", url + "&download=1"},
                      {"fileFormat", st.text(5)},
                      {"fileSizeBytes", st.i64(6)},
                      {"createdAt", st.text(7)},
                      {"updatedAt", st.text(8)}};
  st.reset();
  return v;
}

// Absent or empty text gives nullopt, which unlinks the video. Any other uid must name a track in
// the scope or requireTrack answers 404, and the uid is returned unchanged.
std::optional<std::string> checkedTrack(Connection& db, const Scope& scope, const std::optional<std::string>& uid) {
  if (!uid || uid->empty()) return std::nullopt;
  requireTrack(db, scope, *uid);
  return uid;
}

}  // namespace

void registerVideoRoutes(Router& r) {
  r.get("/api/videos", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    // Ids are gathered first, so this statement has finished before videoJson prepares and steps
    // its own.
    auto& st = db->prepare("SELECT id FROM videos WHERE " VAELO_SCOPE_SQL " ORDER BY created_at DESC, id DESC");
    st.bind(scope);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(st.i64(0));
    auto list = nlohmann::json::array();
    for (auto id : ids) list.push_back(videoJson(ctx, *db, id));
    ctx.send({{"videos", list}});
  });
  r.get("/api/videos/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    ctx.send({{"video", videoJson(ctx, *db, requireVideo(*db, scope, ctx.param("id")))}});
  });
  // Upload: a form with the video in "file" and optional "title", "description", "trackId".
  r.post("/api/videos", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto& form = ctx.form();
    auto* file = form.file("file");
    if (!file) badRequest("The form needs the video in the part “file”.");
    // Zero-byte files are refused before the extension is checked.
    if (file->size == 0) badRequest("The file is empty.");
    auto ext = ObjectStore::extensionOf(file->filename);
    if (!isVideoExtension(ext)) throw HttpError(415, "That file type is not supported: use MP4, MOV, M4V or WebM.");
    // Trims the text, checks its length after trimming, and turns blank text into nullopt.
    auto text = [&](const char* name, size_t max) -> std::optional<std::string> {
      auto* t = form.text(name);
      if (!t) return std::nullopt;
      auto v = trimJs(*t);
      checkText(name, v, max);
      if (v.empty()) return std::nullopt;
      return v;
    };
    // Keeps what follows the last slash or backslash, so "clips\take.mov" gives "take.mov". With
    // neither, npos + 1 is 0 and the whole name is kept.
    auto name = file->filename.substr(file->filename.find_last_of("/\\") + 1);
    // The default title is the file name without its extension: "take.mov" gives "take". A name
    // like ".mov" gives an empty title, which becomes "Untitled video".
    auto title = text("title", 200).value_or(name.substr(0, name.rfind('.')));
    if (title.empty()) title = "Untitled video";
    auto description = text("description", 10000);
    auto db = ctx.app.db.lease();
    // The linked track is checked before the file is stored, so a bad trackId stores nothing.
    auto track = checkedTrack(*db, scope, text("trackId", 100));
    auto key = ObjectStore::newKey(ctx.me().id, "videos", ext);
    // Moves the temporary upload under a new member-scoped key and answers 507 if that fails. The
    // temp path is then cleared, so the form no longer refers to the moved file.
    if (!ctx.app.objects.adopt(file->temp, key)) throw HttpError(507, "The server could not store the file.");
    file->temp.clear();
    auto format = ext;
    // The stored format is the upper-cased extension, so "mp4" becomes "MP4".
    for (auto& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto now = nowIso();
    db->prepare(
          "INSERT INTO videos (uid, owner_id, workspace_id, title, description, track_uid, object_key, file_format, "
          "file_size_bytes, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(newId("vid"), scope.memberId, scope.workspaceId, title, description, track, key, format,
              static_cast<int64_t>(file->size), now, now)
        .run();
    ctx.send({{"video", videoJson(ctx, *db, db->lastInsertRowId())}});
  }, {.multipart = true});
  r.patch("/api/videos/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto f = ctx.fields();
    auto db = ctx.app.db.lease();
    Transaction tx(*db);
    auto id = requireVideo(*db, scope, ctx.param("id"));
    // A title that is present must be non-blank after trimming. Unlike on upload, description is
    // stored as sent without trimming, and null clears it.
    if (f.has("title")) {
      auto title = trimJs(f.requireText("title", 200));
      if (title.empty()) badRequest("A video needs a title.");
      db->prepare("UPDATE videos SET title = ? WHERE id = ?").bind(title, id).run();
    }
    if (auto d = f.nullableText("description", 10000)) db->prepare("UPDATE videos SET description = ? WHERE id = ?").bind(*d, id).run();
    // null or "" unlinks the track. Any other uid must be a track in the scope.
    if (auto t = f.nullableText("trackId", 100))
      db->prepare("UPDATE videos SET track_uid = ? WHERE id = ?").bind(checkedTrack(*db, scope, *t), id).run();
    db->prepare("UPDATE videos SET updated_at = ? WHERE id = ?").bind(nowIso(), id).run();
    tx.commit();
    ctx.send({{"video", videoJson(ctx, *db, id)}});
  });
  r.del("/api/videos/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto id = requireVideo(*db, scope, ctx.param("id"));
    auto& st = db->prepare("SELECT object_key FROM videos WHERE id = ?");
    st.bind(id);
    st.step();
    // text rather than optText is used because every video inserted here has an object key.
    auto key = st.text(0);
    st.reset();
    db->prepare("DELETE FROM videos WHERE id = ?").bind(id).run();
    releaseObjects(ctx.app, *db, {key});
    ctx.ok();
  });
}

}  // namespace vaelo::server
