/*
 * Supplies the first three schema steps, numbered 1 to 3: member and key tables, the library
 * tables, and one extra index. Each step pairs a number and a short name with a raw SQL script
 * that holds several statements. allMigrations() places this family ahead of the others, so later
 * steps can reference users and tracks. Library tables (tags, tracks, vaelos) carry the owner_id
 * plus nullable workspace_id pair that the scope filter in scope.hpp reads, with an index led by
 * them. Child rows such as versions, alternates, lyrics, plays and comments hang off tracks by
 * integer id.
 */
#include "store/migrations.hpp"

// Members, keys and the catalogue. Library rows carry owner_id (the member who made them) and
// a nullable workspace_id (null: the member's personal space) so a team space can scope them.
// Ids shown to the interface are the text uid columns; integer ids stay inside.
namespace vaelo::server {

// Returns the steps in ascending number order as literal structs, and the SQL texts are string
// literals, so the returned pointers stay valid for the life of the program. Deleting a member is
// declared to cascade to their keys, tags, tracks and vaelos. Plays, comments and feedback are
// declared ON DELETE SET NULL, so those rows survive and only lose the link. tag_ids and track_ids
// are text lists defaulting to '[]', so the schema places no foreign key on their contents.
std::vector<Migration> catalogueMigrations() {
  // Step 3 is needed because tracks_owner leads with owner_id. Under VAELO_SCOPE_SQL a bound
  // workspace makes the owner test true, so a workspace query does not filter on owner and needs
  // an index led by workspace_id instead. That index keeps the same added_at DESC, id DESC order,
  // with id breaking ties, so a workspace lists newest first without a sort. lyrics uses track_id
  // as its primary key, allowing at most one lyrics row per track.
  return {
      {1, "members and keys", R"SQL(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  username TEXT UNIQUE,
  display_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  bio TEXT,
  job_title TEXT,
  company TEXT,
  avatar_color TEXT,
  avatar_key TEXT,
  onboarded INTEGER NOT NULL DEFAULT 0,
  tos_accepted_at TEXT,
  settings TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL
);
CREATE TABLE api_keys (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  key_hash TEXT NOT NULL UNIQUE,
  preview TEXT NOT NULL,
  created_at TEXT NOT NULL,
  last_used_at TEXT,
  revoked_at TEXT
);
CREATE INDEX api_keys_user ON api_keys(user_id);
)SQL"},
      {2, "catalogue", R"SQL(
CREATE TABLE tags (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  name TEXT NOT NULL,
  color TEXT,
  category TEXT NOT NULL DEFAULT 'custom',
  created_at TEXT NOT NULL
);
CREATE INDEX tags_owner ON tags(owner_id, workspace_id);

CREATE TABLE tracks (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  title TEXT NOT NULL,
  artist_name TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'demo',
  is_explicit INTEGER NOT NULL DEFAULT 0,
  added_at TEXT NOT NULL,
  version_label TEXT,
  duration_seconds REAL NOT NULL DEFAULT 0,
  file_format TEXT NOT NULL DEFAULT '',
  file_size_bytes INTEGER NOT NULL DEFAULT 0,
  audio_key TEXT,
  artwork_key TEXT,
  artwork TEXT NOT NULL,
  peaks TEXT,
  tag_ids TEXT NOT NULL DEFAULT '[]',
  bpm REAL,
  musical_key TEXT,
  scale TEXT,
  camelot TEXT,
  energy REAL,
  analysis_status TEXT NOT NULL DEFAULT 'pending',
  clearance TEXT,
  release_info TEXT,
  credits TEXT,
  splits TEXT,
  video_credits TEXT,
  updated_at TEXT NOT NULL
);
CREATE INDEX tracks_owner ON tracks(owner_id, workspace_id, added_at DESC, id DESC);

CREATE TABLE track_versions (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  label TEXT,
  object_key TEXT,
  peaks TEXT,
  duration_seconds REAL NOT NULL DEFAULT 0,
  file_format TEXT,
  file_size_bytes INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX track_versions_track ON track_versions(track_id);

CREATE TABLE alternates (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  label TEXT,
  file_format TEXT NOT NULL DEFAULT '',
  file_size_bytes INTEGER NOT NULL DEFAULT 0,
  duration_seconds REAL,
  object_key TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX alternates_track ON alternates(track_id);

CREATE TABLE lyrics (
  track_id INTEGER PRIMARY KEY REFERENCES tracks(id) ON DELETE CASCADE,
  content TEXT NOT NULL DEFAULT '',
  segments TEXT NOT NULL DEFAULT '[]',
  is_instrumental INTEGER NOT NULL DEFAULT 0,
  is_edited INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
);

CREATE TABLE plays (
  id INTEGER PRIMARY KEY,
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  listener_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  share_id TEXT,
  played_at TEXT NOT NULL
);
CREATE INDEX plays_track ON plays(track_id);
CREATE INDEX plays_listener ON plays(listener_id, played_at DESC);

CREATE TABLE comments (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  track_id INTEGER NOT NULL REFERENCES tracks(id) ON DELETE CASCADE,
  author_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  body TEXT NOT NULL DEFAULT '',
  timestamp_seconds REAL,
  version_label TEXT,
  voice_key TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX comments_track ON comments(track_id, created_at);

CREATE TABLE vaelos (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  name TEXT NOT NULL,
  artist TEXT,
  kind TEXT NOT NULL DEFAULT 'vaelo',
  track_ids TEXT NOT NULL DEFAULT '[]',
  is_smart INTEGER NOT NULL DEFAULT 0,
  smart_rules TEXT,
  cover TEXT NOT NULL,
  artwork_key TEXT,
  folder TEXT,
  tag_ids TEXT NOT NULL DEFAULT '[]',
  release_info TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX vaelos_owner ON vaelos(owner_id, workspace_id, updated_at DESC);

CREATE TABLE feedback (
  id INTEGER PRIMARY KEY,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  path TEXT,
  image_keys TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL
);
)SQL"},
      {3, "tracks of a workspace in library order", R"SQL(
CREATE INDEX tracks_workspace ON tracks(workspace_id, added_at DESC, id DESC);
)SQL"},
  };
}

}  // namespace vaelo::server
