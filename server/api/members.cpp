/*
 * Builds the API's JSON user record from a users row and resolves a request's bearer key to a
 * member. userJson borrows the caller's connection and resets its statement before returning.
 * authenticate leases its own connection, finds the key by its SHA-256 hex among unrevoked keys,
 * and refreshes the key's last-used stamp only when that stamp is stale.
 */
#include "api/members.hpp"

#include "http/server.hpp"
#include "util/disk_full.hpp"
#include "util/util.hpp"

namespace vaelo::server {

nlohmann::json userJson(App& app, Connection& db, int64_t memberId, const std::string& origin) {
  auto& st = db.prepare(
      "SELECT uid, username, display_name, email, bio, job_title, company, avatar_color, avatar_key, onboarded, "
      "settings FROM users WHERE id = ?");
  st.bind(memberId);
  // With no such user the answer is JSON null rather than an object.
  if (!st.step()) return nullptr;
  auto opt = [&](int col) -> nlohmann::json {
    if (st.isNull(col)) return nullptr;
    return st.text(col);
  };
  nlohmann::json user = {
      {"id", st.text(0)},         {"username", opt(1)},    {"displayName", st.text(2)},
      {"email", st.text(3)},      {"bio", opt(4)},         {"jobTitle", opt(5)},
      {"company", opt(6)},        {"avatarColor", opt(7)}, {"onboarded", st.i64(9) != 0},
  };
  // A missing avatar key leaves out "avatarUrl" altogether instead of setting it to null.
  if (!st.isNull(8)) user["avatarUrl"] = origin + app.presigner.mediaPath(st.text(8), "");
  // Parsing with exceptions off turns malformed settings into a discarded value. That value is not
  // an object, so it falls back to an empty object.
  auto settings = nlohmann::json::parse(st.view(10), nullptr, false);
  user["settings"] = settings.is_object() ? settings : nlohmann::json::object();
  st.reset();
  return user;
}

std::optional<Member> authenticate(App& app, const httplib::Request& req) {
  auto header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // The prefix match is case-sensitive, and a header holding only "Bearer " is refused.
  if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0) return std::nullopt;
  auto token = header.substr(kBearer.size());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  // Only trailing spaces are stripped. An empty token, or one longer than 200 characters, is
  // refused before any hashing.
  if (token.empty() || token.size() > 200) return std::nullopt;
  auto db = app.db.lease();
  auto& st = db->prepare(
      "SELECT k.id, u.id, u.uid, u.username, u.display_name, k.last_used_at FROM api_keys k "
      "JOIN users u ON u.id = k.user_id WHERE k.key_hash = ? AND k.revoked_at IS NULL");
  st.bind(sha256Hex(token));
  if (!st.step()) return std::nullopt;
  // Column 0, the api_keys row id, becomes the keyId used for the stamp below.
  Member m{st.i64(1), st.text(2), st.optText(3), st.text(4), st.i64(0)};
  auto lastUsed = st.optText(5);
  st.reset();
  // Stamped at most every ten minutes: a write per request would serialise every reader.
  auto stale = isoFromUnix(nowUnix() - 600);
  // Both stamps are ISO text, so a string comparison orders them in time. A key that has never
  // been used has no stamp and is always written.
  if (!lastUsed || *lastUsed < stale) {
    // A stamp is not worth refusing the request for: reads go on while the disk is full.
    try {
      db->prepare("UPDATE api_keys SET last_used_at = ? WHERE id = ?").bind(nowIso(), m.keyId).run();
    } catch (const DiskFull&) {
    }
  }
  return m;
}

}  // namespace vaelo::server
