/*
 * Deletes stored objects only when no database row still names them. For each key, releaseObjects
 * runs the reference queries in order and asks the object store to remove the key only when none
 * of them finds a row. Each query binds the key once as ?1, so a query can test several columns of
 * one table.
 */
#include "api/object_refs.hpp"

namespace vaelo::server {

namespace {
constexpr const char* kReferenceQueries[] = {
    "SELECT 1 FROM tracks WHERE audio_key = ?1 OR artwork_key = ?1 LIMIT 1",
    "SELECT 1 FROM track_versions WHERE object_key = ?1 LIMIT 1",
    "SELECT 1 FROM alternates WHERE object_key = ?1 LIMIT 1",
    "SELECT 1 FROM comments WHERE voice_key = ?1 LIMIT 1",
    "SELECT 1 FROM vaelos WHERE artwork_key = ?1 LIMIT 1",
    "SELECT 1 FROM users WHERE avatar_key = ?1 LIMIT 1",
    "SELECT 1 FROM message_attachments WHERE object_key = ?1 LIMIT 1",
    "SELECT 1 FROM artists WHERE image_key = ?1 LIMIT 1",
    "SELECT 1 FROM videos WHERE object_key = ?1 LIMIT 1",
    "SELECT 1 FROM inbox_submissions WHERE object_key = ?1 LIMIT 1",
};
}  // namespace

void releaseObjects(App& app, Connection& db, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    // Empty keys are skipped, so callers can pass a column's value even when it was never set.
    if (key.empty()) continue;
    bool used = false;
    for (const char* sql : kReferenceQueries) {
      auto& st = db.prepare(sql);
      st.bind(key);
      used = st.step();
      st.reset();
      // The first query that finds a row settles the key as still in use, and the remaining tables
      // are not queried.
      if (used) break;
    }
    if (!used) app.objects.remove(key);
  }
}

}  // namespace vaelo::server
