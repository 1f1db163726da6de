#include "api/track_json.hpp"

#include "api/access.hpp"
#include "api/tagged_download.hpp"
#include "util/util.hpp"

namespace vaelo::server {

std::string downloadName(std::string_view title, std::string_view format) {
  // The interface's base-name rule for saved assets: ASCII letters, digits, "_", "-" and
  // white space survive, the rest goes ("Mix #2 (final)!" → "Mix 2 final").
  std::string base;
  for (char c : title) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (keep) base.push_back(c);
    else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') base.push_back(' ');
  }
  auto first = base.find_first_not_of(' ');
  base = first == std::string::npos ? std::string() : base.substr(first, base.find_last_not_of(' ') - first + 1);
  if (base.empty()) base = "track";
  if (!format.empty()) {
    // Appended in two steps: GCC 12 at -O3 misreads `"." + text` as an overlapping copy.
    base += '.';
    base += lowerAscii(format);
  }
  return base;
}

std::string mediaUrl(App& app, const std::string& origin, std::string_view key, std::string_view name) {
  return origin + app.presigner.mediaPath(key, name);
}

void writeTrackAnalysis(JsonOut& out, const Statement& r) {
  out.key("analysis").beginObject();
  out.key("bpm").numberOrNull(r.optReal(16));
  out.key("key").stringOrNull(r.optText(17));
  out.key("scale").stringOrNull(r.optText(18));
  out.key("camelot").stringOrNull(r.optText(19));
  out.key("energy").numberOrNull(r.optReal(20));
  out.key("status").string(r.view(21));
  if (!r.isNull(27)) out.key("loudness").raw(r.view(27));
  out.endObject();
}

void writeTrack(JsonOut& out, const Statement& r, App& app, const std::string& origin, std::string_view alternates) {
  out.beginObject();
  out.key("id").string(r.view(1));
  out.key("title").string(r.view(2));
  out.key("artistName").string(r.view(3));
  out.key("artwork").raw(r.view(13));
  if (!r.isNull(12)) out.key("artworkUrl").string(mediaUrl(app, origin, r.view(12)));
  if (!r.isNull(11)) {
    auto audio = mediaUrl(app, origin, r.view(11), downloadName(r.view(2), r.view(9)));
    out.key("audioUrl").string(audio);
    out.key("downloadUrl").string(audio + "&download=1" + tagQuery(app, r.view(11), fullFacts(r.text(1))));
  }
  if (!r.isNull(14)) out.key("peaks").raw(r.view(14));
  out.key("durationSeconds").number(r.real(8));
  out.key("fileFormat").string(r.view(9));
  out.key("fileSizeBytes").integer(r.i64(10));
  out.key("status").string(r.view(4));
  out.key("isExplicit").boolean(r.i64(5) != 0);
  out.key("addedAt").string(r.view(6));
  out.key("tagIds").raw(r.view(15));
  writeTrackAnalysis(out, r);
  out.key("versionLabel").stringOrNull(r.optText(7));
  if (!r.isNull(22)) out.key("clearance").raw(r.view(22));
  if (!r.isNull(23)) out.key("releaseInfo").raw(r.view(23));
  out.key("credits").rawOr(r.view(24), "[]");
  if (!r.isNull(26)) out.key("videoCredits").raw(r.view(26));
  out.key("splits").rawOr(r.view(25), "[]");
  out.key("alternates").raw(alternates.empty() ? "[]" : alternates);
  out.endObject();
}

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
    bool playable = ext == "wav" || ext == "mp3" || ext == "aiff" || ext == "aif" || ext == "flac" || ext == "m4a";
    auto name = downloadName(st.text(9) + " - " + st.text(2), format);
    auto url = mediaUrl(app, origin, st.view(7), name);
    out.beginObject();
    out.key("id").string(st.view(1));
    out.key("kind").string(st.view(2));
    out.key("label").stringOrNull(st.optText(3));
    out.key("fileFormat").string(format);
    if (playable) out.key("audioUrl").string(url);
    else out.key("audioUrl").null();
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
  body.reserve(1 << 16);
  body += "{\"tracks\":";
  JsonOut out(body);
  out.beginArray();
  while (st.step()) {
    auto it = alternates.find(st.i64(0));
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
  if (!st.step()) return body + "null}";
  JsonOut out(body);
  writeTrack(out, st, app, origin, alternates[trackId]);
  st.reset();
  body += "}";
  return body;
}

}  // namespace vaelo::server
