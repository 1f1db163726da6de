// What leaves the service for other programs: the calendar feed, tagged downloads, loudness.
#include "store/migrations.hpp"

namespace vaelo::server {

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
  };
}

}  // namespace vaelo::server
