/*
 * Turns track rows into JSON answers and builds the signed media and download addresses inside
 * them. writeTrack writes one row read with VAELO_TRACK_COLUMNS, showing only what a share's scope
 * allows, and adds a tagged download address through tagQuery. alternatesByTrack builds each
 * track's alternates in advance as JSON list text, keyed by track row id. trackListAnswer and
 * trackAnswer pass that text on to writeTrack. downloadName gives the file name carried inside
 * each signed address.
 */
#include "api/track_json.hpp"

#include "api/access.hpp"
#include "api/tagged_download.hpp"
#include "domain/shares.hpp"
#include "util/util.hpp"

namespace vaelo::server {

std::string downloadName(std::string_view title, std::string_view format) {
  // The interface's base-name rule for saved assets: ASCII letters, digits, "_", "-" and
  // white space survive, the rest goes ("Mix #2 (final)!" → "Mix 2 final").
  std::string base;
  for (char c : title) {
    // Bytes are tested one at a time, so every byte of a multi-byte UTF-8 character is dropped:
    // "Café" gives "Caf".
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (keep) base.push_back(c);
    else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') base.push_back(' ');
  }
  // Leading and trailing spaces are cut, but inner runs stay, so "a  b" keeps its two spaces.
  auto first = base.find_first_not_of(' ');
  base = first == std::string::npos ? std::string() : base.substr(first, base.find_last_not_of(' ') - first + 1);
  // A title with nothing kept, such as "!!!", becomes "track" before the extension.
  if (base.empty()) base = "track";
  if (!format.empty()) {
    // Appended in two steps: GCC 12 at -O3 misreads `"." + text` as an overlapping copy.
    base += '.';
    // The extension is lowercased: title "Mix" with format "WAV" gives "Mix.wav".
    base += lowerAscii(format);
  }
  return base;
}

std::string mediaUrl(App& app, const std::string& origin, std::string_view key, std::string_view name) {
  return origin + app.presigner.mediaPath(key, name);
}

// The showing keeps pointers to the share and the connection, so both must outlive it. The share's
// expiry, as unix time, goes into notAfter, which every mediaPath call here receives.
TrackShowing TrackShowing::shared(const ShareRecord& share, Connection& db) {
  TrackShowing s;
  s.share = &share;
  s.db = &db;
  if (share.expiresAt) s.notAfter = unixFromIso(*share.expiresAt);
  return s;
}

// A track with no audio key gets no address. Otherwise the address names the file by downloadName
// of the title and format.
std::optional<std::string> trackAudioUrl(const Statement& r, App& app, const std::string& origin,
                                         std::optional<int64_t> notAfter) {
  using C = TrackColumn;
  if (r.isNull(C::AudioKey)) return std::nullopt;
  return origin +
         app.presigner.mediaPath(r.view(C::AudioKey), downloadName(r.view(C::Title), r.view(C::FileFormat)), notAfter);
}

namespace {

// Writes "lyrics" as an object from the track's lyrics row, or null when it has none. Missing
// segments become "[]".
void writeLyrics(JsonOut& out, Connection& db, int64_t trackRow) {
  auto& ly = db.prepare("SELECT content, segments, is_instrumental FROM lyrics WHERE track_id = ?");
  ly.bind(trackRow);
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

}  // namespace

void writeTrack(JsonOut& out, const Statement& r, App& app, const std::string& origin, const TrackShowing& showing) {
  using C = TrackColumn;
  const auto* share = showing.share;
  // Parts of a shared track show only when the share includes them.
  auto shows = [share](const char* part) { return !share || share->scope.value(part, false) == true; };
  out.beginObject();
  if (!showing.summaryOnly) out.key("id").string(r.view(C::Uid));
  out.key("title").string(r.view(C::Title));
  out.key("artistName").string(r.view(C::ArtistName));
  out.key("artwork").raw(r.view(C::Artwork));
  if (!r.isNull(C::ArtworkKey))
    out.key("artworkUrl").string(origin + app.presigner.mediaPath(r.view(C::ArtworkKey), "", showing.notAfter));
  out.key("durationSeconds").number(r.real(C::DurationSeconds));
  // A summary stops after title, artist, artwork and duration, and also leaves out the id.
  if (showing.summaryOnly) {
    out.endObject();
    return;
  }
  if (auto audio = trackAudioUrl(r, app, origin, showing.notAfter)) {
    out.key("audioUrl").string(*audio);
    // The owner's download carries every fact. A share that cannot download gets only the audio
    // address, with no download address.
    if (!share) {
      out.key("downloadUrl").string(*audio + "&download=1" + tagQuery(app, r.view(C::AudioKey), fullFacts(r.text(C::Uid))));
    } else if (share->canDownload()) {
      // A share's download carries only the facts its scope includes, and links the share.
      TagGrant grant{.trackUid = r.text(C::Uid), .credits = shows("credits"), .releaseInfo = shows("releaseInfo"),
                     .shareSlug = share->slug};
      out.key("downloadUrl").string(*audio + "&download=1" + tagQuery(app, r.view(C::AudioKey), grant));
    }
  }
  if (!r.isNull(C::Peaks)) out.key("peaks").raw(r.view(C::Peaks));
  out.key("fileFormat").string(r.view(C::FileFormat));
  out.key("fileSizeBytes").integer(r.i64(C::FileSizeBytes));
  out.key("status").string(r.view(C::Status));
  out.key("isExplicit").boolean(r.i64(C::IsExplicit) != 0);
  out.key("addedAt").string(r.view(C::AddedAt));
  // The owner's tags mean nothing to others.
  out.key("tagIds").raw(share ? std::string_view("[]") : r.view(C::TagIds));
  out.key("analysis").beginObject();
  out.key("bpm").numberOrNull(r.optReal(C::Bpm));
  out.key("key").stringOrNull(r.optText(C::MusicalKey));
  out.key("scale").stringOrNull(r.optText(C::Scale));
  out.key("camelot").stringOrNull(r.optText(C::Camelot));
  out.key("energy").numberOrNull(r.optReal(C::Energy));
  out.key("status").string(r.view(C::AnalysisStatus));
  if (!r.isNull(C::Loudness)) out.key("loudness").raw(r.view(C::Loudness));
  out.endObject();
  out.key("versionLabel").stringOrNull(r.optText(C::VersionLabel));
  if (shows("clearance") && !r.isNull(C::Clearance)) out.key("clearance").raw(r.view(C::Clearance));
  if (shows("releaseInfo") && !r.isNull(C::ReleaseInfo)) out.key("releaseInfo").raw(r.view(C::ReleaseInfo));
  // Hidden credits and splits are written as "[]" rather than left out, so the key is always
  // present.
  out.key("credits").rawOr(shows("credits") ? r.view(C::Credits) : std::string_view(), "[]");
  if (!share && !r.isNull(C::VideoCredits)) out.key("videoCredits").raw(r.view(C::VideoCredits));
  out.key("splits").rawOr(shows("splits") ? r.view(C::Splits) : std::string_view(), "[]");
  out.key("alternates").raw(showing.alternates.empty() ? "[]" : showing.alternates);
  // Lyrics are written only for shares, and only when a connection was supplied, as
  // TrackShowing::shared does.
  if (share && shows("lyrics") && showing.db) writeLyrics(out, *showing.db, r.i64(C::Id));
  out.endObject();
}

// Runs one query over the scope's alternates, or over one track's when trackId is set; a NULL
// trackId makes that condition true for every row. Each list gets "[" on its first row and ","
// after that, and all lists are closed with "]" at the end. So a track gets text like "[{…},{…}]",
// and tracks without alternates have no entry.
std::unordered_map<int64_t, std::string> alternatesByTrack(Connection& db, App& app, const std::string& origin,
                                                           const Scope& scope, std::optional<int64_t> trackId) {
  std::unordered_map<int64_t, std::string> lists;
  auto& st = db.prepare(
      "SELECT a.track_id, a.uid, a.kind, a.label, a.file_format, a.file_size_bytes, a.duration_seconds, "
      "a.object_key, a.created_at, t.title, t.uid FROM alternates a JOIN tracks t ON t.id = a.track_id WHERE " VAELO_SCOPE_SQL
      " AND (? IS NULL OR a.track_id = ?) ORDER BY a.id");
  st.bind(scope, trackId, trackId);
  while (st.step()) {
    auto& s = lists[st.i64(0)];
    JsonOut out(s);
    if (s.empty()) s.push_back('[');
    else s.push_back(',');
    auto format = st.text(4);
    auto ext = lowerAscii(format);
    // Only these formats get a playable audio address and the rest get null, but every alternate
    // gets a download address.
    bool playable = ext == "wav" || ext == "mp3" || ext == "aiff" || ext == "aif" || ext == "flac" || ext == "m4a";
    // The file is named "<title> - <kind>.<format>": title "Song", kind "instrumental" and format
    // "WAV" give "Song - instrumental.wav".
    auto name = downloadName(st.text(9) + " - " + st.text(2), format);
    auto url = mediaUrl(app, origin, st.view(7), name);
    out.beginObject();
    out.key("id").string(st.view(1));
    out.key("kind").string(st.view(2));
    out.key("label").stringOrNull(st.optText(3));
    out.key("fileFormat").string(format);
    if (playable) out.key("audioUrl").string(url);
    else out.key("audioUrl").null();
    // The download is signed with fullFacts of the parent track's uid, so an alternate's download
    // carries the parent's facts.
    out.key("downloadUrl").string(url + "&download=1" + tagQuery(app, st.view(7), fullFacts(st.text(10))));
    out.key("durationSeconds").numberOrNull(st.optReal(6));
    out.key("fileSizeBytes").integer(st.i64(5));
    out.key("createdAt").string(st.view(8));
    out.endObject();
  }
  for (auto& [id, s] : lists) s.push_back(']');
  return lists;
}

std::string trackListAnswer(Statement& st, App& app, const std::string& origin,
                            const std::unordered_map<int64_t, std::string>& alternates) {
  std::string body;
  // Reserves 64 KiB up front, since a list of many tracks grows large.
  body.reserve(1 << 16);
  body += "{\"tracks\":";
  JsonOut out(body);
  out.beginArray();
  while (st.step()) {
    auto it = alternates.find(st.i64(TrackColumn::Id));
    writeTrack(out, st, app, origin, it == alternates.end() ? std::string_view() : std::string_view(it->second));
  }
  out.endArray();
  body += "}";
  return body;
}

std::string trackAnswer(Connection& db, App& app, const std::string& origin, const Scope& scope, int64_t trackId) {
  auto alternates = alternatesByTrack(db, app, origin, scope, trackId);
  auto& st = db.prepare("SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.id = ?");
  st.bind(trackId);
  std::string body = "{\"track\":";
  // A row id with no track answers {"track":null}.
  if (!st.step()) return body + "null}";
  JsonOut out(body);
  // operator[] yields an empty string for a track without alternates, which writeTrack writes as
  // "[]".
  writeTrack(out, st, app, origin, alternates[trackId]);
  st.reset();
  body += "}";
  return body;
}

}  // namespace vaelo::server
