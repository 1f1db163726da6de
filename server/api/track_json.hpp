#pragma once
// The `Track` record: one writer over the one column list (domain/track_columns.hpp), used by
// every answer that carries a track — the library, one track, shared tracks, attachments. Stored sub-records (peaks, credits, splits …) are kept as normalised JSON
// text and copied into the answer verbatim, which keeps a 50,000-track list fast.
#include "app.hpp"
#include "domain/track_columns.hpp"
#include "http/json_out.hpp"
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vaelo::server {

struct Scope;

struct ShareRecord;

// How much of a track an answer shows.
struct TrackShowing {
  // The member's own track: everything, with its alternates (a JSON list, "[]" when none).
  static TrackShowing own(std::string_view alternates) {
    TrackShowing s;
    s.alternates = alternates;
    return s;
  }
  // A track reached through a share: what the share includes, addresses ending with it, no
  // tags or alternates; the lyrics (read on `db`) when included.
  static TrackShowing shared(const ShareRecord& share, Connection& db);
  // The few members a message attachment shows beside its own address.
  static TrackShowing summary() {
    TrackShowing s;
    s.summaryOnly = true;
    return s;
  }

  std::string_view alternates;
  const ShareRecord* share = nullptr;
  Connection* db = nullptr;
  std::optional<int64_t> notAfter;  // signed addresses end then
  bool summaryOnly = false;
};

// Writes the track at the statement's current row (VAELO_TRACK_COLUMNS first).
void writeTrack(JsonOut& out, const Statement& row, App& app, const std::string& origin, const TrackShowing& showing);
inline void writeTrack(JsonOut& out, const Statement& row, App& app, const std::string& origin,
                       std::string_view alternates) {
  writeTrack(out, row, app, origin, TrackShowing::own(alternates));
}
// The track's audio address at the statement's current row (none without audio).
std::optional<std::string> trackAudioUrl(const Statement& row, App& app, const std::string& origin,
                                         std::optional<int64_t> notAfter = std::nullopt);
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
