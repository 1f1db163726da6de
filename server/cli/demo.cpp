#include "api/members.hpp"
#include "cli/commands.hpp"
#include "util/util.hpp"

#include <build_settings.h>

namespace vaelo::server {

void seedDemoLibrary(App& app, Connection& db, int64_t memberId);  // demo_library.cpp

std::string demoKey(const std::string& secretMaterial, int generation) {
  std::string label = "vaelo demo member key";
  if (generation > 0) label += " " + std::to_string(generation);
  auto mac = hmacSha256(secretMaterial, label);
  std::string token;
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (unsigned char c : mac) token.push_back(kAlphabet[c % 36]);
  return std::string(settings::kKeyPrefix) + token.substr(0, 40);
}

std::string ensureDemo(App& app, const std::string& secretMaterial) {
  auto db = app.db.lease();
  std::string key;
  for (int generation = 0;; ++generation) {
    key = demoKey(secretMaterial, generation);
    if (!db->exists("SELECT 1 FROM api_keys WHERE key_hash = ? AND revoked_at IS NOT NULL", sha256Hex(key))) break;
  }
  auto existing = memberByUsername(*db, "demo");
  int64_t id;
  {
    Transaction tx(*db);
    id = existing ? *existing : createMember(*db, "Demo", std::string("demo"), true, "demo@localhost");
    if (!existing) {
      db->prepare(
            "UPDATE users SET bio = 'Producer · songwriter', avatar_color = '#4a3a54', tos_accepted_at = ? WHERE id = ?")
          .bind(nowIso(), id)
          .run();
    }
    if (!db->exists("SELECT 1 FROM api_keys WHERE key_hash = ?", sha256Hex(key))) {
      db->prepare(
            "INSERT INTO api_keys (uid, user_id, name, key_hash, preview, created_at) VALUES (?, ?, 'Demo', ?, ?, ?)")
          .bind(newId("key"), id, sha256Hex(key), std::string(settings::kKeyPrefix) + "…" + key.substr(key.size() - 4),
                nowIso())
          .run();
    }
    tx.commit();
  }
  if (!existing) seedDemoLibrary(app, *db, id);
  return key;
}

}  // namespace vaelo::server
