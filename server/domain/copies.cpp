/*
 * Copies a track row into the given scope under a new uid, keeping its stored audio and artwork
 * keys and deciding per field whether credits, release info, lyrics, splits and clearance come
 * along.
 */
#include "domain/copies.hpp"

#include "domain/error.hpp"
#include "util/ids.hpp"
#include "util/time.hpp"

namespace vaelo::server {

CopyIncludes CopyIncludes::fromScope(const nlohmann::json& scope) {
  // Each flag is true only when scope is an object whose value under that name is exactly true, so
  // {"lyrics": true} copies lyrics alone and a non-object copies none of the five.
  auto on = [&](const char* k) { return scope.is_object() && scope.value(k, false) == true; };
  return {on("credits"), on("releaseInfo"), on("lyrics"), on("splits"), on("clearance")};
}

int64_t copyTrack(Connection& db, int64_t sourceRowId, const Scope& to, const CopyIncludes& inc) {
  auto uid = newId("trk");
  auto now = nowIso();
  // A false flag makes its CASE give NULL; tag_ids starts empty, and added_at and updated_at take
  // the copy's time.
  db.prepare(
        "INSERT INTO tracks (uid, owner_id, workspace_id, title, artist_name, status, is_explicit, added_at, "
        "version_label, duration_seconds, file_format, file_size_bytes, audio_key, artwork_key, artwork, peaks, "
        "tag_ids, bpm, musical_key, scale, camelot, energy, analysis_status, clearance, release_info, credits, "
        "splits, video_credits, updated_at) "
        "SELECT ?, ?, ?, title, artist_name, status, is_explicit, ?, version_label, duration_seconds, file_format, "
        "file_size_bytes, audio_key, artwork_key, artwork, peaks, '[]', bpm, musical_key, scale, camelot, energy, "
        "analysis_status, CASE WHEN ? THEN clearance END, CASE WHEN ? THEN release_info END, "
        "CASE WHEN ? THEN credits END, CASE WHEN ? THEN splits END, video_credits, ? FROM tracks WHERE id = ?")
      .bind(uid, to.memberId, to.workspaceId, now, inc.clearance, inc.releaseInfo, inc.credits, inc.splits, now,
            sourceRowId)
      .run();
  // No changed row means the source row was not there.
  if (db.changes() == 0) domain::notFound("Track not found.");
  auto id = db.lastInsertRowId();
  if (inc.lyrics)
    db.prepare(
          "INSERT INTO lyrics (track_id, content, segments, is_instrumental, is_edited, updated_at) "
          "SELECT ?, content, segments, is_instrumental, is_edited, ? FROM lyrics WHERE track_id = ?")
        .bind(id, now, sourceRowId)
        .run();
  return id;
}

}  // namespace vaelo::server
