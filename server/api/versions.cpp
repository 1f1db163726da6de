// What hangs off one track: archived versions, alternates (deliverables), artwork, lyrics.
#include "api/access.hpp"
#include "api/object_refs.hpp"
#include "api/pictures.hpp"
#include "api/routes.hpp"
#include "api/track_json.hpp"
#include "domain/track_fields.hpp"
#include "api/uploads.hpp"
#include "http/error.hpp"
#include "http/json_in.hpp"
#include "util/util.hpp"

#include <cmath>

namespace vaelo::server {

namespace {

// A JSON body goes through createFields().number. In a multipart form the field is text: missing
// or empty gives nullopt, and otherwise std::stod reads a leading number, so "3.5s" gives 3.5.
// Text with no number, "inf" or "nan" leads to a 400.
std::optional<double> formDuration(Context& ctx, const char* name) {
  if (!ctx.isMultipart()) return ctx.createFields().number(name);
  const auto* d = ctx.form().text(name);
  if (!d || d->empty()) return std::nullopt;
  try {
    double v = std::stod(*d);
    if (std::isfinite(v)) return v;
  } catch (...) {
  }
  // Reached when stod throws or the parsed value is not finite.
  badRequest(std::string("“") + name + "” must be a number.");
}

// Multipart text is checked for length but not trimmed here. Callers trim it themselves.
std::optional<std::string> formText(Context& ctx, const char* name, size_t max) {
  if (!ctx.isMultipart()) return ctx.createFields().text(name, max);
  const auto* v = ctx.form().text(name);
  if (!v) return std::nullopt;
  checkText(name, *v, max);
  return *v;
}

// Streams the JSON with JsonOut into a body that already starts with {"versions":, and the closing
// brace is appended after the array. Versions are listed newest first.
void listVersions(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  auto& st = db->prepare(
      "SELECT v.uid, v.label, v.object_key, v.peaks, v.duration_seconds, v.file_format, v.file_size_bytes, "
      "v.created_at, t.title FROM track_versions v JOIN tracks t ON t.id = v.track_id WHERE v.track_id = ? "
      "ORDER BY v.created_at DESC, v.id DESC");
  st.bind(trackId);
  std::string body = "{\"versions\":";
  JsonOut out(body);
  out.beginArray();
  auto origin = ctx.origin();
  while (st.step()) {
    out.beginObject();
    out.key("id").string(st.view(0));
    out.key("label").stringOrNull(st.optText(1));
    // A version without an object key gets audioUrl null. Otherwise the download name joins the
    // track title with the label, so title "Song", label "2", format "WAV" gives
    // downloadName("Song (v2)", "WAV"). A NULL label gives "Song (older version)".
    if (!st.isNull(2)) {
      auto name = downloadName(st.text(8) + (st.isNull(1) ? std::string(" (older version)") : " (v" + st.text(1) + ")"),
                               st.isNull(5) ? "" : st.view(5));
      out.key("audioUrl").string(mediaUrl(ctx.app, origin, st.view(2), name));
    } else {
      out.key("audioUrl").null();
    }
    // Stored peaks text is written as raw JSON. A NULL column passes an empty view, with "null" as
    // the fallback.
    out.key("peaks").rawOr(st.isNull(3) ? std::string_view() : st.view(3), "null");
    out.key("durationSeconds").number(st.real(4));
    out.key("fileFormat").stringOrNull(st.optText(5));
    out.key("fileSizeBytes").integer(st.i64(6));
    out.key("createdAt").string(st.view(7));
    out.endObject();
  }
  out.endArray();
  body += "}";
  ctx.sendJsonText(std::move(body));
}

// The track's current file becomes an archived version (when it has one).
void archiveCurrent(Connection& db, int64_t trackId) {
  // INSERT…SELECT copies the track's current file columns into a new version row, with
  // version_label becoming label. A track whose audio_key is NULL inserts nothing.
  db.prepare(
        "INSERT INTO track_versions (uid, track_id, label, object_key, peaks, duration_seconds, file_format, "
        "file_size_bytes, created_at) SELECT ?, id, version_label, audio_key, peaks, duration_seconds, file_format, "
        "file_size_bytes, ? FROM tracks WHERE id = ? AND audio_key IS NOT NULL")
      .bind(newId("ver"), nowIso(), trackId)
      .run();
}

// Order: check the track, store the upload, read the form fields, then in one transaction archive
// the current file and overwrite the track's file columns.
void uploadVersion(Context& ctx) {
  auto scope = scopeOf(ctx);
  {
    auto db = ctx.app.db.lease();
    requireTrack(*db, scope, ctx.param("id"));  // refuse before storing anything
  }
  auto audio = takeUpload(ctx, "audio", true);
  auto measured = formDuration(ctx, "durationSeconds");
  // Only multipart forms fall back to a field named "duration".
  if (!measured && ctx.isMultipart()) measured = formDuration(ctx, "duration");
  auto label = formText(ctx, "label", 100);
  // A blank label is dropped, so the track's version_label becomes NULL.
  if (label && trimJs(*label).empty()) label.reset();
  // The new file's waveform, when the client measured it (else the interface draws bars).
  std::optional<std::string> peaks;
  if (ctx.isMultipart()) {
    if (const auto* p = ctx.form().text("peaks"); p && !p->empty()) {
      // In a form, peaks arrive as JSON text and are parsed first. In a JSON body they are already
      // a value.
      auto parsed = parseOutsideJson(*p, "“peaks”");
      if (parsed.is_discarded()) badRequest("“peaks” must be the JSON text of a list of numbers.");
      peaks = peaksJson(parsed);
    }
  } else if (auto* p = ctx.createFields().value("peaks")) {
    peaks = peaksJson(*p);
  }
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  // Checked again because no connection was held while the upload was stored.
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  // Must run before the UPDATE, or the current audio_key would be overwritten without being kept
  // as a version.
  archiveCurrent(*db, trackId);
  db->prepare(
        "UPDATE tracks SET audio_key = ?, file_format = ?, file_size_bytes = ?, duration_seconds = ?, peaks = ?, "
        "version_label = ?, updated_at = ? WHERE id = ?")
      .bind(audio.key, audio.format, audio.size, durationOf(ctx.app, audio, measured), peaks,
            label ? std::optional<std::string>(trimJs(*label)) : std::nullopt, nowIso(), trackId)
      .run();
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, trackId));
}

// Swaps the chosen version with the current file in one transaction. The current file is archived
// as a new version row with a new uid, and the chosen row is removed because its file becomes the
// track's.
void restoreVersion(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  auto& st = db->prepare(
      "SELECT id, label, object_key, peaks, duration_seconds, file_format, file_size_bytes FROM track_versions "
      "WHERE uid = ? AND track_id = ?");
  st.bind(ctx.param("versionId"), trackId);
  if (!st.step()) throw HttpError(404, "Version not found.");
  auto versionRow = st.i64(0);
  auto label = st.optText(1);
  auto key = st.optText(2);
  auto peaks = st.optText(3);
  auto duration = st.real(4);
  auto format = st.optText(5);
  auto size = st.i64(6);
  st.reset();
  // A swap: the current file is archived in its place, so nothing is lost either way.
  archiveCurrent(*db, trackId);
  // The chosen version's object is not released, since the track now references its key.
  db->prepare("DELETE FROM track_versions WHERE id = ?").bind(versionRow).run();
  // COALESCE keeps the track's existing file_format when the version has none.
  db->prepare(
        "UPDATE tracks SET audio_key = ?, version_label = ?, peaks = ?, duration_seconds = ?, file_format = "
        "COALESCE(?, file_format), file_size_bytes = ?, updated_at = ? WHERE id = ?")
      .bind(key, label, peaks, duration, format, size, nowIso(), trackId)
      .run();
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, trackId));
}

// Deletes the row first and then releases its object. A version without a key releases nothing.
void deleteVersion(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  auto& st = db->prepare("SELECT object_key FROM track_versions WHERE uid = ? AND track_id = ?");
  st.bind(ctx.param("versionId"), trackId);
  if (!st.step()) throw HttpError(404, "Version not found.");
  auto key = st.optText(0);
  st.reset();
  db->prepare("DELETE FROM track_versions WHERE uid = ? AND track_id = ?").bind(ctx.param("versionId"), trackId).run();
  if (key) releaseObjects(ctx.app, *db, {*key});
  ctx.ok();
}

// Alternates accept files beyond the audio list. kind defaults to "alt", and blank text also
// becomes "alt".
void uploadAlternate(Context& ctx) {
  auto scope = scopeOf(ctx);
  {
    auto db = ctx.app.db.lease();
    requireTrack(*db, scope, ctx.param("id"));
  }
  auto audio = takeUpload(ctx, "alt", false);
  auto kind = trimJs(formText(ctx, "kind", 40).value_or("alt"));
  if (kind.empty()) kind = "alt";
  auto label = formText(ctx, "label", 200);
  if (label && trimJs(*label).empty()) label.reset();
  auto measured = formDuration(ctx, "durationSeconds");
  std::optional<double> duration;
  // A negative measured duration is ignored. Without a usable one, only WAV files have a duration
  // read for them, and every other format stores NULL.
  if (measured && *measured >= 0) duration = *measured;
  else if (audio.format == "WAV") duration = durationOf(ctx.app, audio, std::nullopt);
  auto db = ctx.app.db.lease();
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  auto uid = newId("alt");
  db->prepare(
        "INSERT INTO alternates (uid, track_id, kind, label, file_format, file_size_bytes, duration_seconds, "
        "object_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(uid, trackId, kind, label ? std::optional<std::string>(trimJs(*label)) : std::nullopt, audio.format,
            audio.size, duration, audio.key, nowIso())
      .run();
  // The answer is built with the same code that lists a track's alternates, so its shape matches,
  // and the new entry is found by its uid.
  auto lists = alternatesByTrack(*db, ctx.app, ctx.origin(), scope, trackId);
  auto all = nlohmann::json::parse(lists[trackId]);
  for (auto& a : all)
    if (a["id"] == uid) return ctx.send({{"alternate", a}});
  throw std::runtime_error("stored alternate vanished");
}

void deleteAlternate(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  // queryOne gives nullopt when no alternate with that uid belongs to the track, which becomes a
  // 404.
  auto key = db->queryOne<std::string>("SELECT object_key FROM alternates WHERE uid = ? AND track_id = ?",
                                       ctx.param("alternateId"), trackId);
  if (!key) throw HttpError(404, "Alternate not found.");
  db->prepare("DELETE FROM alternates WHERE uid = ? AND track_id = ?").bind(ctx.param("alternateId"), trackId).run();
  releaseObjects(ctx.app, *db, {*key});
  ctx.ok();
}

// Same flow as a vaelo cover: check, store the picture without holding a connection, check again,
// swap the key, and release the old object if it differs.
void uploadArtwork(Context& ctx) {
  auto scope = scopeOf(ctx);
  {
    auto db = ctx.app.db.lease();
    requireTrack(*db, scope, ctx.param("id"));  // refuse before storing anything
  }
  auto key = storePicture(ctx, "art");
  auto db = ctx.app.db.lease();
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  auto& st = db->prepare("SELECT artwork_key FROM tracks WHERE id = ?");
  st.bind(trackId);
  st.step();
  auto old = st.optText(0);
  st.reset();
  db->prepare("UPDATE tracks SET artwork_key = ?, updated_at = ? WHERE id = ?").bind(key, nowIso(), trackId).run();
  if (old && *old != key) releaseObjects(ctx.app, *db, {*old});
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, trackId));
}

// Returns JSON null when the track has no lyrics row. segments is parsed with exceptions turned
// off, so unparseable stored text becomes an empty list.
nlohmann::json lyricsJson(Connection& db, int64_t trackId) {
  auto& st = db.prepare("SELECT content, segments, is_instrumental, is_edited, updated_at FROM lyrics WHERE track_id = ?");
  st.bind(trackId);
  if (!st.step()) return nullptr;
  nlohmann::json out = {{"content", st.text(0)},
                        {"segments", nlohmann::json::parse(st.view(1), nullptr, false)},
                        {"isInstrumental", st.i64(2) != 0},
                        {"isEdited", st.i64(3) != 0},
                        {"updatedAt", st.text(4)}};
  st.reset();
  if (out["segments"].is_discarded()) out["segments"] = nlohmann::json::array();
  return out;
}

// Rebuilds each line with only start, end and text, dropping any other keys. Missing or null start
// and end become null, and a missing text becomes "". For example {"start":1.5,"text":"hi","x":1}
// becomes {"start":1.5,"end":null,"text":"hi"}. At most 5000 lines are accepted.
std::string segmentsJson(const nlohmann::json& value) {
  if (!value.is_array()) badRequest("“segments” must be a list.");
  if (value.size() > 5000) badRequest("“segments” has too many lines.");
  auto out = nlohmann::json::array();
  for (const auto& line : value) {
    if (!line.is_object()) badRequest("“segments” must be a list of {start, end, text}.");
    nlohmann::json l = {{"start", nullptr}, {"end", nullptr}, {"text", ""}};
    for (const char* m : {"start", "end"}) {
      auto it = line.find(m);
      if (it == line.end() || it->is_null()) continue;
      // is_number accepts integers as well as decimals. The value is read as a double only for the
      // finiteness check.
      if (!it->is_number() || !std::isfinite(it->get<double>())) badRequest(std::string("“segments.") + m + "” must be a number or null.");
      l[m] = *it;
    }
    if (auto it = line.find("text"); it != line.end() && !it->is_null()) {
      if (!it->is_string()) badRequest("“segments.text” must be a text.");
      checkText("segments.text", it->get_ref<const std::string&>(), 5000);
      l["text"] = *it;
    }
    out.push_back(std::move(l));
  }
  return out.dump();
}

// Despite PUT, the update is partial: absent fields and a null segments leave their columns as
// they are. content may be up to 1 << 20 = 1048576 long.
void saveLyrics(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.fields();
  auto content = f.text("content", 1 << 20);
  std::optional<std::string> segments;
  if (auto* s = f.value("segments"); s && !s->is_null()) segments = segmentsJson(*s);
  auto instrumental = f.boolean("isInstrumental");
  auto edited = f.boolean("isEdited");
  auto db = ctx.app.db.lease();
  Transaction tx(*db);
  auto trackId = requireTrack(*db, scope, ctx.param("id"));
  // Creates the row with defaults on the first save, so the column UPDATEs that follow always find
  // it.
  db->prepare("INSERT OR IGNORE INTO lyrics (track_id, updated_at) VALUES (?, ?)").bind(trackId, nowIso()).run();
  if (content) db->prepare("UPDATE lyrics SET content = ? WHERE track_id = ?").bind(*content, trackId).run();
  if (segments) db->prepare("UPDATE lyrics SET segments = ? WHERE track_id = ?").bind(*segments, trackId).run();
  if (instrumental)
    db->prepare("UPDATE lyrics SET is_instrumental = ? WHERE track_id = ?").bind(*instrumental, trackId).run();
  if (edited) db->prepare("UPDATE lyrics SET is_edited = ? WHERE track_id = ?").bind(*edited, trackId).run();
  // updated_at is bumped even when no field was sent.
  db->prepare("UPDATE lyrics SET updated_at = ? WHERE track_id = ?").bind(nowIso(), trackId).run();
  tx.commit();
  ctx.send({{"lyrics", lyricsJson(*db, trackId)}});
}

}  // namespace

void registerVersionRoutes(Router& r) {
  r.get("/api/tracks/{id}/versions", listVersions);
  r.post("/api/tracks/{id}/versions", uploadVersion, {.multipart = true});
  // A POST on a specific version restores it rather than creating anything.
  r.post("/api/tracks/{id}/versions/{versionId}", restoreVersion);
  r.del("/api/tracks/{id}/versions/{versionId}", deleteVersion);
  r.post("/api/tracks/{id}/alternates", uploadAlternate, {.multipart = true});
  r.del("/api/tracks/{id}/alternates/{alternateId}", deleteAlternate);
  r.post("/api/tracks/{id}/artwork", uploadArtwork, {.multipart = true});
  r.get("/api/tracks/{id}/lyrics", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    ctx.send({{"lyrics", lyricsJson(*db, requireTrack(*db, scope, ctx.param("id")))}});
  });
  r.put("/api/tracks/{id}/lyrics", saveLyrics);
}

}  // namespace vaelo::server
