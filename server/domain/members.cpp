/*
 * Creates member rows and API keys and checks usernames; each insert stamps the current time and a
 * fresh prefixed uid.
 */
#include "domain/members.hpp"

#include "util/util.hpp"

#include <build_settings.h>

namespace vaelo::server {

int64_t createMember(Connection& db, const std::string& displayName, const std::optional<std::string>& username,
                     bool onboarded, const std::string& email) {
  db.prepare(
        "INSERT INTO users (uid, username, display_name, email, avatar_color, onboarded, created_at) "
        "VALUES (?, ?, ?, ?, '#2f4156', ?, ?)")
      .bind(newId("usr"), username, displayName, email, onboarded, nowIso())
      .run();
  // Returns the new row's id through the connection's last insert id.
  return db.lastInsertRowId();
}

std::optional<int64_t> memberByUsername(Connection& db, const std::string& username) {
  return db.queryOne<int64_t>("SELECT id FROM users WHERE username = ?", username);
}

NewKey mintKey(Connection& db, int64_t memberId, const std::string& name) {
  NewKey key{newId("key"), std::string(settings::kKeyPrefix) + randomToken(40)};
  // The preview is the prefix, an ellipsis and the last four characters of the secret, enough to
  // tell keys apart without storing the secret itself.
  std::string preview = std::string(settings::kKeyPrefix) + "…" + key.secret.substr(key.secret.size() - 4);
  db.prepare(
        "INSERT INTO api_keys (uid, user_id, name, key_hash, preview, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(key.id, memberId, name, sha256Hex(key.secret), preview, nowIso())
      .run();
  return key;
}

bool isValidUsername(const std::string& u) {
  // Example: "dj_k9" passes, while "DJ" fails on both length and case.
  if (u.size() < 3 || u.size() > 20) return false;
  for (char c : u)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace vaelo::server
