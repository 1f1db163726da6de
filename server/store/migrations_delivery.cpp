// What leaves the service for other programs: the calendar feed, tagged downloads, loudness.
#include "store/migrations.hpp"

namespace vaelo::server {

// Step 300 alters calendar_events, which step 103 creates; this works because allMigrations()
// appends this family after the social one. calendar_feeds is keyed by user_id, giving one feed
// row per member. Step 301's trigger uses IS NOT, so a change from NULL to a key also counts and
// clears loudness.
std::vector<Migration> deliveryMigrations() {
  return {
      {300, "calendar feed addresses and entry revisions", R"SQL(
ALTER TABLE calendar_events ADD COLUMN sequence INTEGER NOT NULL DEFAULT 0;
CREATE TABLE calendar_feeds (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  generation INTEGER NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL
);
)SQL"},
      {301, "loudness of the stored audio", R"SQL(
ALTER TABLE tracks ADD COLUMN loudness TEXT;
-- A measurement belongs to the file it was taken from: a new version's audio drops it.
CREATE TRIGGER tracks_loudness_follows_audio AFTER UPDATE OF audio_key ON tracks
WHEN OLD.audio_key IS NOT NEW.audio_key
BEGIN
  UPDATE tracks SET loudness = NULL WHERE id = NEW.id;
END;
)SQL"},
  };
}

}  // namespace vaelo::server
