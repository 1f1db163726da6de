#pragma once
// The `Track` record: one SELECT column list and one writer, used by every answer that
// carries tracks. Stored sub-records (peaks, credits, splits …) are kept as normalised JSON
// text and copied into the answer verbatim, which keeps a 50,000-track list fast.
#include "app.hpp"
#include "http/json_out.hpp"
#include "store/db.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vaelo::server {

// Columns 0..27 of every track read; the table is aliased `t`.
#define VAELO_TRACK_COLUMNS                                                                                      \
  "t.id, t.uid, t.title, t.artist_name, t.status, t.is_explicit, t.added_at, t.version_label, "                   \
  "t.duration_seconds, t.file_format, t.file_size_bytes, t.audio_key, t.artwork_key, t.artwork, t.peaks, "       \
  "t.tag_ids, t.bpm, t.musical_key, t.scale, t.camelot, t.energy, t.analysis_status, t.clearance, "              \
  "t.release_info, t.credits, t.splits, t.video_credits, t.loudness"

struct Scope;

// Writes the "analysis" member of the track at the statement's current row.
void writeTrackAnalysis(JsonOut& out, const Statement& row);
// Writes the track at the statement's current row. `alternates` is the JSON list of its
// alternates ("[]" when none).
void writeTrack(JsonOut& out, const Statement& row, App& app, const std::string& origin, std::string_view alternates);
// The alternates of every track in the scope (or of one track), as JSON lists by track row id.
std::unordered_map<int64_t, std::string> alternatesByTrack(Connection& db, App& app, const std::string& origin,
                                                           const Scope& scope, std::optional<int64_t> trackId);
// {"tracks": […]} of every row the bound statement (VAELO_TRACK_COLUMNS) yields.
std::string trackListAnswer(Statement& st, App& app, const std::string& origin,
                            const std::unordered_map<int64_t, std::string>& alternates);
// {"track": …} for one track row.
std::string trackAnswer(Connection& db, App& app, const std::string& origin, const Scope& scope, int64_t trackId);
// "<base name>.<ext>": the title by the interface's rule for saved assets ("track" when nothing
// is left), so the name inside a signed address is the one the member would save.
std::string downloadName(std::string_view title, std::string_view format);
std::string mediaUrl(App& app, const std::string& origin, std::string_view key, std::string_view name = "");

}  // namespace vaelo::server
