/*
 * Supplies schema steps 100 to 110: workspaces, shares, conversations and messages, notifications,
 * the calendar, friendships and the feed, artists, videos and inboxes, plus later columns and
 * indexes. allMigrations() appends this family after the catalogue steps, which lets these tables
 * reference users and tracks, and lets steps 109 and 110 alter tracks and notifications.
 * References inside the list go only to tables from lower-numbered steps; for example,
 * message_attachments, calendar_events and feed_posts point at shares from step 101.
 * Library-scoped tables here (shares, artists, videos, inboxes) repeat the owner_id plus text
 * workspace_id pair, while workspace_members refers to workspaces by integer id.
 */
#include "store/migrations.hpp"

// Sharing, conversations, notifications, the calendar, workspaces and the member features
// around them. Workspaces are referred to by their text uid from library rows (the catalogue's
// workspace_id columns), so they keep that shape here too.
namespace vaelo::server {

// Several keys stop duplicates in the database itself. A conversation's direct_key is nullable and
// UNIQUE, and friendships allow one row per ordered requester/addressee pair. feed_posts_repost
// lets a member repost a given post once, while ordinary posts (repost_of NULL) are unlimited.
// Reactions are keyed by message, member and emoji, and share_visitors and share_member_opens
// record each visitor or member once per share. referral_codes, referrals and deletion_requests
// take the member as primary key, so each member has at most one code, one referrer and one
// request row.
std::vector<Migration> socialMigrations() {
  // Step 106's index holds conversation_id, id, sender_id and deleted_at, so a query touching only
  // those columns needs no table rows. notifications_unread is partial on read_at IS NULL, so it
  // holds only unread rows. idempotent_answers stores created_at as an integer rather than the
  // text timestamps used elsewhere, and indexes it so answers can be found by age.
  // tracks_saved_from is partial, so only tracks with saved_from set take index space. Deleting a
  // share is declared to cascade to its calendar entries but only to clear the link from
  // attachments and feed posts.
  return {
      {100, "workspaces", R"SQL(
CREATE TABLE workspaces (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);
CREATE TABLE workspace_members (
  workspace_id INTEGER NOT NULL REFERENCES workspaces(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (workspace_id, user_id)
);
CREATE INDEX workspace_members_user ON workspace_members(user_id);
)SQL"},
      {101, "shares", R"SQL(
CREATE TABLE shares (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  slug TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL DEFAULT 'share',
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  target_type TEXT NOT NULL,
  target_uid TEXT NOT NULL,
  recipient_id INTEGER REFERENCES users(id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  expires_at TEXT,
  max_uses INTEGER,
  scope TEXT NOT NULL DEFAULT '{}',
  watermark INTEGER NOT NULL DEFAULT 0,
  theme TEXT,
  password_hash TEXT,
  follow_up_days INTEGER,
  attachment_id INTEGER,
  opens INTEGER NOT NULL DEFAULT 0,
  plays INTEGER NOT NULL DEFAULT 0,
  last_viewed_at TEXT,
  revoked_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX shares_owner ON shares(owner_id, workspace_id, kind, id DESC);
CREATE INDEX shares_recipient ON shares(recipient_id, id DESC);
CREATE INDEX shares_attachment ON shares(attachment_id);
CREATE INDEX shares_target ON shares(target_uid);
CREATE TABLE share_visitors (
  share_id INTEGER NOT NULL REFERENCES shares(id) ON DELETE CASCADE,
  visitor TEXT NOT NULL,
  first_seen_at TEXT NOT NULL,
  PRIMARY KEY (share_id, visitor)
);
)SQL"},
      {102, "conversations", R"SQL(
CREATE TABLE conversations (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  is_group INTEGER NOT NULL DEFAULT 0,
  name TEXT,
  direct_key TEXT UNIQUE,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at TEXT NOT NULL,
  last_message_id INTEGER,
  last_message_at TEXT
);
CREATE TABLE conversation_members (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  joined_at TEXT NOT NULL,
  left_at TEXT,
  last_read_id INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX conversation_members_user ON conversation_members(user_id, left_at);
CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  conversation_id INTEGER NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  sender_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  body TEXT,
  reply_track_uid TEXT,
  reply_track_title TEXT,
  reply_to_id INTEGER,
  pinned INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  edited_at TEXT,
  deleted_at TEXT,
  read_at TEXT
);
CREATE INDEX messages_conversation ON messages(conversation_id, id);
CREATE TABLE message_reactions (
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  emoji TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (message_id, user_id, emoji)
);
CREATE TABLE message_attachments (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  track_id INTEGER REFERENCES tracks(id) ON DELETE SET NULL,
  share_id INTEGER REFERENCES shares(id) ON DELETE SET NULL,
  object_key TEXT,
  filename TEXT,
  file_size_bytes INTEGER NOT NULL DEFAULT 0,
  access_expires_at TEXT,
  allow_reshare INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX message_attachments_message ON message_attachments(message_id);
)SQL"},
      {103, "notifications and calendar", R"SQL(
CREATE TABLE notifications (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT,
  track_uid TEXT,
  vaelo_uid TEXT,
  created_at TEXT NOT NULL,
  read_at TEXT
);
CREATE INDEX notifications_user ON notifications(user_id, id DESC);
CREATE INDEX notifications_unread ON notifications(user_id) WHERE read_at IS NULL;
CREATE TABLE calendar_events (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  type TEXT NOT NULL,
  color TEXT,
  start_date TEXT NOT NULL,
  client TEXT,
  notes TEXT,
  remind_days TEXT NOT NULL DEFAULT '[]',
  source TEXT NOT NULL DEFAULT 'event',
  share_id INTEGER REFERENCES shares(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX calendar_events_owner ON calendar_events(owner_id, start_date);
)SQL"},
      {104, "friends, contacts, feed and referrals", R"SQL(
CREATE TABLE friendships (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  requester_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  addressee_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  accepted_at TEXT,
  UNIQUE (requester_id, addressee_id)
);
CREATE INDEX friendships_addressee ON friendships(addressee_id);
CREATE TABLE contact_notes (
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  contact_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  nickname TEXT,
  note TEXT,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (owner_id, contact_id)
);
CREATE TABLE feed_posts (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  author_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  share_id INTEGER REFERENCES shares(id) ON DELETE SET NULL,
  caption TEXT,
  repost_of INTEGER REFERENCES feed_posts(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);
CREATE INDEX feed_posts_author ON feed_posts(author_id, id DESC);
CREATE UNIQUE INDEX feed_posts_repost ON feed_posts(author_id, repost_of) WHERE repost_of IS NOT NULL;
CREATE TABLE feed_likes (
  post_id INTEGER NOT NULL REFERENCES feed_posts(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (post_id, user_id)
);
CREATE TABLE feed_comments (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  post_id INTEGER NOT NULL REFERENCES feed_posts(id) ON DELETE CASCADE,
  author_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX feed_comments_post ON feed_comments(post_id, id);
CREATE TABLE referral_codes (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL
);
CREATE TABLE referrals (
  referred_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  referrer_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL
);
CREATE TABLE deletion_requests (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  reason TEXT,
  requested_at TEXT NOT NULL
);
)SQL"},
      {105, "artists, videos and inboxes", R"SQL(
CREATE TABLE artists (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  name TEXT NOT NULL,
  bio TEXT,
  links TEXT NOT NULL DEFAULT '[]',
  image_key TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX artists_owner ON artists(owner_id, workspace_id);
CREATE TABLE videos (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  title TEXT NOT NULL,
  description TEXT,
  track_uid TEXT,
  object_key TEXT NOT NULL,
  file_format TEXT NOT NULL,
  file_size_bytes INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX videos_owner ON videos(owner_id, workspace_id);
CREATE TABLE inboxes (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  slug TEXT NOT NULL UNIQUE,
  owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  workspace_id TEXT,
  name TEXT NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX inboxes_owner ON inboxes(owner_id, workspace_id);
CREATE TABLE inbox_submissions (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL UNIQUE,
  inbox_id INTEGER NOT NULL REFERENCES inboxes(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  email TEXT,
  message TEXT,
  filename TEXT NOT NULL,
  file_format TEXT NOT NULL,
  file_size_bytes INTEGER NOT NULL,
  object_key TEXT NOT NULL,
  saved_track_uid TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX inbox_submissions_inbox ON inbox_submissions(inbox_id, id DESC);
)SQL"},
      {106, "unread counts from the index alone", R"SQL(
CREATE INDEX messages_unread ON messages(conversation_id, id, sender_id, deleted_at);
)SQL"},
      {107, "members who opened a share in the app", R"SQL(
CREATE TABLE share_member_opens (
  share_id INTEGER NOT NULL REFERENCES shares(id) ON DELETE CASCADE,
  member_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  opened_at TEXT NOT NULL,
  PRIMARY KEY (share_id, member_id)
);
)SQL"},
      {108, "answers kept for repeated creates", R"SQL(
CREATE TABLE idempotent_answers (
  member_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  idempotency_key TEXT NOT NULL,
  request TEXT NOT NULL,
  status INTEGER,
  body TEXT,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (member_id, idempotency_key)
);
CREATE INDEX idempotent_answers_age ON idempotent_answers(created_at);
)SQL"},
      {109, "shared tracks saved once per library", R"SQL(
ALTER TABLE tracks ADD COLUMN saved_from TEXT;
CREATE INDEX tracks_saved_from ON tracks(saved_from) WHERE saved_from IS NOT NULL;
)SQL"},
      {110, "where a notification leads: a share and a moment", R"SQL(
ALTER TABLE notifications ADD COLUMN share_slug TEXT;
ALTER TABLE notifications ADD COLUMN at_seconds REAL;
)SQL"},
  };
}

}  // namespace vaelo::server
