/*
 * Sets up the demo member. ensureDemo finds the key to use by walking demoKey generations until it
 * reaches one whose hash isn't revoked. It then creates the member and stores that key's hash,
 * seeds a library only when the member is new, and makes sure a team workspace exists. Each step
 * checks what is already stored, so running it again on the same data folder reuses the member and
 * key and adds nothing twice.
 */
#include "domain/members.hpp"
#include "domain/track_fields.hpp"
#include "cli/commands.hpp"
#include "util/util.hpp"

#include <build_settings.h>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace vaelo::server {

void seedDemoLibrary(Service& app, Connection& db, int64_t memberId);  // demo_library.cpp

std::string demoKey(const std::string& secretMaterial, int generation) {
  std::string label = "vaelo demo member key";
  if (generation > 0) label += " " + std::to_string(generation);
  auto mac = hmacSha256(secretMaterial, label);
  std::string token;
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Each byte of the MAC is mapped to one of 36 lowercase letters and digits by taking it modulo
  // 36.
  for (unsigned char c : mac) token.push_back(kAlphabet[c % 36]);
  return std::string(settings::kKeyPrefix) + token.substr(0, 40);
}

namespace {

// The demo member's team: one workspace with a second member, a few of the demo tracks and
// a vaelo of its own. Also added to a demo data folder made before workspaces were seeded.
void ensureDemoWorkspace(Connection& db, int64_t memberId) {
  // Any membership at all, not only the seeded workspace, counts as already done.
  if (db.exists("SELECT 1 FROM workspace_members WHERE user_id = ?", memberId)) return;
  Transaction tx(db);
  auto now = nowIso();
  auto uid = newId("wsp");
  db.prepare("INSERT INTO workspaces (uid, name, owner_id, created_at) VALUES (?, 'Nightbloom Records', ?, ?)")
      .bind(uid, memberId, now)
      .run();
  auto workspace = db.lastInsertRowId();
  auto ivy = memberByUsername(db, "ivy");
  // An existing "ivy" is reused; otherwise that member is created with false as the flag that is
  // true for "demo".
  auto second = ivy ? *ivy : createMember(db, "Ivy Hart", std::string("ivy"), false, "ivy@localhost");
  for (auto [who, role] : {std::pair{memberId, "owner"}, std::pair{second, "admin"}})
    db.prepare("INSERT INTO workspace_members (workspace_id, user_id, role, added_at) VALUES (?, ?, ?, ?)")
        .bind(workspace, who, std::string(role), now)
        .run();
  // Copies of the member's three newest tracks with audio; the stored files are shared
  // (objects are kept while any row refers to them).
  std::vector<int64_t> sources;
  auto& st = db.prepare(
      "SELECT id FROM tracks WHERE owner_id = ? AND workspace_id IS NULL AND audio_key IS NOT NULL "
      "ORDER BY added_at DESC, id DESC LIMIT 3");
  st.bind(memberId);
  while (st.step()) sources.push_back(st.i64(0));
  st.reset();
  nlohmann::json copies = nlohmann::json::array();
  for (auto source : sources) {
    auto trackUid = newId("trk");
    // Each copy keeps the source's owner, added date and audio key and gets a new uid, the
    // workspace uid, and an empty tag list.
    db.prepare(
          "INSERT INTO tracks (uid, owner_id, workspace_id, title, artist_name, status, is_explicit, added_at, "
          "duration_seconds, file_format, file_size_bytes, audio_key, artwork, peaks, tag_ids, bpm, musical_key, scale, "
          "camelot, energy, analysis_status, updated_at) SELECT ?, owner_id, ?, title, artist_name, status, is_explicit, "
          "added_at, duration_seconds, file_format, file_size_bytes, audio_key, artwork, peaks, '[]', bpm, musical_key, "
          "scale, camelot, energy, analysis_status, ? FROM tracks WHERE id = ?")
        .bind(trackUid, uid, now, source)
        .run();
    copies.push_back(trackUid);
  }
  auto vaeloUid = newId("vlo");
  // The vaelo lists the copied tracks by their new uids, newest first in the order they were
  // selected.
  db.prepare(
        "INSERT INTO vaelos (uid, owner_id, workspace_id, name, artist, kind, track_ids, is_smart, cover, tag_ids, "
        "created_at, updated_at) VALUES (?, ?, ?, 'Label sampler', 'Nightbloom Records', 'vaelo', ?, 0, ?, '[]', ?, ?)")
      .bind(vaeloUid, memberId, uid, copies.dump(), paletteFor(vaeloUid), now, now)
      .run();
  tx.commit();
}

}  // namespace

std::string ensureDemo(Service& app, const std::string& secretMaterial) {
  auto db = app.db.lease();
  std::string key;
  // Generation 0 is tried first; each revoked generation moves on to the next, and the loop stops
  // at the first key with no revoked row, including one never stored.
  for (int generation = 0;; ++generation) {
    key = demoKey(secretMaterial, generation);
    if (!db->exists("SELECT 1 FROM api_keys WHERE key_hash = ? AND revoked_at IS NOT NULL", sha256Hex(key))) break;
  }
  auto existing = memberByUsername(*db, "demo");
  int64_t id;
  {
    Transaction tx(*db);
    // A new member is created and given a profile in the same transaction as its key, so a failure
    // leaves neither behind.
    id = existing ? *existing : createMember(*db, "Demo", std::string("demo"), true, "demo@localhost");
    if (!existing) {
      db->prepare(
            "UPDATE users SET bio = 'Producer · songwriter', avatar_color = '#4a3a54', tos_accepted_at = ? WHERE id = ?")
          .bind(nowIso(), id)
          .run();
    }
    // Only the key's hash is stored, together with a preview made of the key prefix and the key's
    // last four characters.
    if (!db->exists("SELECT 1 FROM api_keys WHERE key_hash = ?", sha256Hex(key))) {
      db->prepare(
            "INSERT INTO api_keys (uid, user_id, name, key_hash, preview, created_at) VALUES (?, ?, 'Demo', ?, ?, ?)")
          .bind(newId("key"), id, sha256Hex(key), std::string(settings::kKeyPrefix) + "…" + key.substr(key.size() - 4),
                nowIso())
          .run();
    }
    tx.commit();
  }
  // Only a newly created member gets the library, so demo data already edited is never seeded
  // again.
  if (!existing) seedDemoLibrary(app, *db, id);
  ensureDemoWorkspace(*db, id);
  return key;
}

}  // namespace vaelo::server
