/*
 * Looks up members and reads their stored settings, writes notifications, copies a track row and
 * optionally its lyrics into another library, checks friendships, live shares and workspace roles,
 * turns zoned ISO times into one UTC form, and hashes and checks passwords with PBKDF2-SHA256.
 * Every member lookup uses the same SELECT prefix and goes through readPerson, which reads the
 * columns by their position in that prefix. Stored password hashes carry their own round count and
 * salt, so checkPassword needs nothing but the stored text.
 */
#include "api/social.hpp"

#include "http/error.hpp"
#include "http/fields.hpp"
#include "util/util.hpp"

#include <openssl/evp.h>

#include <ctime>

namespace vaelo::server {

// The "@" is added here; usernameOf in the share lists returns the name without it.
std::string Person::handle() const { return username ? "@" + *username : displayName; }

// Falls back when the key is missing or its value isn't a string; a stored number, for example,
// gives `fallback`.
std::string Person::setting(const char* name, const char* fallback) const {
  auto it = settings.find(name);
  if (it == settings.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool Person::flag(const char* name, bool fallback) const {
  auto it = settings.find(name);
  if (it == settings.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

namespace {

// Ends with "WHERE" so each caller appends its own condition. The column order is what readPerson
// reads by index.
constexpr const char* kPersonSelect =
    "SELECT id, uid, username, display_name, avatar_color, settings FROM users WHERE ";

Person readPerson(Statement& st) {
  Person p{st.i64(0), st.text(1), st.optText(2), st.text(3), st.optText(4), nlohmann::json::object()};
  // Settings that don't parse, or that parse to something other than an object, leave the empty
  // object in place.
  auto s = nlohmann::json::parse(st.view(5), nullptr, false);
  if (s.is_object()) p.settings = std::move(s);
  // The statement is reset once its row is read, ready for the next use.
  st.reset();
  return p;
}

}  // namespace

std::optional<Person> findPerson(Connection& db, int64_t id) {
  auto& st = db.prepare(std::string(kPersonSelect) + "id = ?");
  st.bind(id);
  if (!st.step()) return std::nullopt;
  return readPerson(st);
}

Person requirePerson(Connection& db, int64_t id) {
  auto p = findPerson(db, id);
  if (!p) throw HttpError(404, "That member no longer exists.");
  return *p;
}

// "  @Alice " becomes "alice". Only one "@" is dropped, so "@@x" becomes "@x".
std::string normalizeUsername(std::string_view typed) {
  auto name = trimJs(typed);
  if (!name.empty() && name.front() == '@') name.erase(0, 1);
  return lowerAscii(name);
}

Person requirePersonByUsername(Connection& db, std::string_view typed) {
  auto name = normalizeUsername(typed);
  // A name that is empty after normalizing is a 400 before any query. The 100-character limit
  // applies to the normalized name.
  if (name.empty()) badRequest("Add a username.");
  checkText("username", name, 100);
  auto& st = db.prepare(std::string(kPersonSelect) + "username = ?");
  st.bind(name);
  if (!st.step()) throw HttpError(404, "No member is called @" + name + ".");
  return readPerson(st);
}

Person requirePersonByUid(Connection& db, std::string_view uid) {
  auto& st = db.prepare(std::string(kPersonSelect) + "uid = ?");
  st.bind(uid);
  if (!st.step()) throw HttpError(404, "Member not found.");
  return readPerson(st);
}

nlohmann::json personJson(const Person& p) {
  return {{"id", p.uid},
          {"username", p.username ? nlohmann::json(*p.username) : nlohmann::json(nullptr)},
          {"displayName", p.displayName},
          {"avatarColor", p.avatarColor ? nlohmann::json(*p.avatarColor) : nlohmann::json(nullptr)}};
}

// Only "stream", "download" and "save" can be suppressed, and they are also dropped when the
// member no longer exists. Every other type is always inserted.
void notify(Connection& db, int64_t userId, const NotificationDraft& n) {
  if (n.type == "stream" || n.type == "download" || n.type == "save") {
    auto person = findPerson(db, userId);
    if (!person || person->flag("muteActivityNotifications", false)) return;
  }
  db.prepare(
        "INSERT INTO notifications (uid, user_id, type, title, body, track_uid, vaelo_uid, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(newId("ntf"), userId, n.type, n.title, n.body, n.trackUid, n.vaeloUid, nowIso())
      .run();
}

CopyIncludes CopyIncludes::fromScope(const nlohmann::json& scope) {
  // Only a literal true counts, and a non-object scope gives all false, unlike the struct's
  // defaults of all true.
  auto on = [&](const char* k) { return scope.is_object() && scope.value(k, false) == true; };
  return {on("credits"), on("releaseInfo"), on("lyrics"), on("splits"), on("clearance")};
}

int64_t copyTrack(Connection& db, int64_t sourceRowId, const Scope& to, const CopyIncludes& inc) {
  auto uid = newId("trk");
  auto now = nowIso();
  // One INSERT…SELECT copies the row. It gets a fresh uid, the new owner and workspace, now as
  // both added_at and updated_at, and tag_ids reset to '[]'. CASE WHEN without ELSE makes each
  // excluded column NULL. audio_key and artwork_key are copied as they are, so both rows point at
  // the same stored media.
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
  // No inserted row means no source row with that id.
  if (db.changes() == 0) throw HttpError(404, "Track not found.");
  auto id = db.lastInsertRowId();
  // Lyrics are copied only when included, and nothing is inserted when the source has no lyrics
  // row.
  if (inc.lyrics)
    db.prepare(
          "INSERT INTO lyrics (track_id, content, segments, is_instrumental, is_edited, updated_at) "
          "SELECT ?, content, segments, is_instrumental, is_edited, ? FROM lyrics WHERE track_id = ?")
        .bind(id, now, sourceRowId)
        .run();
  return id;
}

bool areFriends(Connection& db, int64_t a, int64_t b) {
  // Only an accepted friendship counts, whichever member sent the request.
  return db.exists(
      "SELECT 1 FROM friendships WHERE status = 'accepted' AND ((requester_id = ? AND addressee_id = ?) OR "
      "(requester_id = ? AND addressee_id = ?))",
      a, b, b, a);
}

bool shareBetween(Connection& db, int64_t a, int64_t b) {
  // Any unrevoked share in either direction counts; expiry is not checked here.
  return db.exists(
      "SELECT 1 FROM shares WHERE revoked_at IS NULL AND ((owner_id = ? AND recipient_id = ?) OR "
      "(owner_id = ? AND recipient_id = ?)) LIMIT 1",
      a, b, b, a);
}

std::optional<std::string> workspaceRole(Connection& db, std::string_view workspaceUid, int64_t memberId) {
  // Nullopt when the workspace uid is unknown or the member is not in that workspace.
  return db.queryOne<std::string>(
      "SELECT m.role FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id WHERE w.uid = ? AND "
      "m.user_id = ?",
      workspaceUid, memberId);
}

// For example, "2025-03-04 07:06:07.5+02:00" gives ms 500 and an offset of +7200 s, and becomes
// "2025-03-04T05:06:07.500Z".
std::optional<std::string> canonicalIso(std::string_view text) {
  // YYYY-MM-DDTHH:MM[:SS[.fff…]] followed by "Z" or ±HH:MM.
  if (text.size() < 17 || text.size() > 40) return std::nullopt;
  // Checks the bounds first, so a short text fails instead of being read past its end.
  auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s = 0, ms = 0;
  if (!digits(0, 4, y) || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' || !digits(8, 2, d) ||
      (text[10] != 'T' && text[10] != ' ') || !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi))
    return std::nullopt;
  size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(at + 1, 2, s)) return std::nullopt;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      ++at;
      size_t start = at;
      // The first fraction digit counts hundreds. From the fourth digit on, scale is 0, so
      // ".12345" gives 123.
      int scale = 100;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ms += (text[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
      if (at == start) return std::nullopt;
    }
  }
  int offset = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    // The offset must be written ±HH:MM with a colon. A "-" offset is negative, and it is
    // subtracted from the local time below.
    if (!digits(at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(at + 4, 2, om))
      return std::nullopt;
    offset = (oh * 60 + om) * 60 * (text[at] == '+' ? 1 : -1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  // The day is only checked to be within 1 to 31; timegm normalizes the rest, so Feb 31 in a
  // non-leap year becomes Mar 3, and a second of 60 rolls into the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, and subtracting the offset then gives the true UTC instant.
  auto t = timegm(&tm) - offset;
  auto base = isoFromUnix(t);  // "YYYY-MM-DDTHH:MM:SS.000Z"
  char frac[16];
  std::snprintf(frac, sizeof frac, ".%03dZ", ms % 1000);
  // Keeps "YYYY-MM-DDTHH:MM:SS" from the formatted time and appends the parsed milliseconds.
  return base.substr(0, 19) + frac;
}

// The day count is widened to 64 bits before multiplying by 86400 seconds.
std::string isoDaysFromNow(int days) { return isoFromUnix(nowUnix() + int64_t(days) * 86400); }

std::string todayPlusDays(int days) { return isoDaysFromNow(days).substr(0, 10); }

namespace {
// Only new hashes use this count; checkPassword reads the count stored in each hash, so changing
// it keeps older hashes valid.
constexpr int kPasswordRounds = 60000;

std::string pbkdf2(std::string_view password, std::string_view salt, int rounds) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                    EVP_sha256(), sizeof out, out);
  return base64Url(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}
}  // namespace

// Stored as "pbkdf2-sha256$60000$salt$hash", with a random 22-character token as the salt text.
std::string hashPassword(std::string_view password) {
  auto salt = randomToken(22);
  return "pbkdf2-sha256$" + std::to_string(kPasswordRounds) + "$" + salt + "$" + pbkdf2(password, salt, kPasswordRounds);
}

bool checkPassword(std::string_view password, std::string_view stored) {
  // Splits on the first three "$"; the text before the first one is not checked.
  auto a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
  if (a == std::string_view::npos || b == std::string_view::npos || c == std::string_view::npos) return false;
  int rounds = 0;
  for (char ch : stored.substr(a + 1, b - a - 1)) {
    // Rejects any non-digit, and stops once the count passes ten million. An empty count stays 0
    // and fails below.
    if (ch < '0' || ch > '9' || rounds > 10000000) return false;
    rounds = rounds * 10 + (ch - '0');
  }
  if (rounds <= 0) return false;
  return constantTimeEquals(pbkdf2(password, stored.substr(b + 1, c - b - 1), rounds), stored.substr(c + 1));
}

}  // namespace vaelo::server
