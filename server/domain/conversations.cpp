/*
 * Checks and stores messages between members. checkMessage resolves a draft's songs, vaelos and
 * reply track in the sender's scope before anything is written. sendMessage then, inside one
 * transaction, finds or creates the conversation, checks direct recipients' rules through
 * checkMayMessage, inserts the message and its attachments, moves the conversation's last message
 * on and notifies every other member. Direct conversations are found by a key built from the two
 * member ids in order, so each pair maps to one row.
 */
#include "domain/conversations.hpp"

#include "domain/error.hpp"
#include "domain/notifications.hpp"
#include "domain/shares.hpp"
#include "util/ids.hpp"
#include "util/time.hpp"

#include <algorithm>

namespace vaelo::server {

namespace {

int64_t trackInScope(Connection& db, const Scope& scope, std::string_view uid) {
  // The scope condition is part of the query, so a track outside the scope answers NotFound just
  // like a missing one.
  auto id = db.queryOne<int64_t>("SELECT id FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) domain::notFound("Track not found.");
  return *id;
}

int64_t vaeloInScope(Connection& db, const Scope& scope, std::string_view uid) {
  auto id = db.queryOne<int64_t>("SELECT id FROM vaelos WHERE uid = ? AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) domain::notFound("Vaelo not found.");
  return *id;
}

}  // namespace

Conversation requireConversation(Connection& db, std::string_view uid, int64_t memberId) {
  // Joining on a membership that has not been left makes a conversation the member never joined,
  // or has left, answer NotFound.
  auto& st = db.prepare(
      "SELECT c.id, c.uid, c.is_group FROM conversations c JOIN conversation_members cm ON cm.conversation_id = c.id "
      "AND cm.user_id = ? AND cm.left_at IS NULL WHERE c.uid = ?");
  st.bind(memberId, uid);
  if (!st.step()) domain::notFound("Conversation not found.");
  Conversation c{st.i64(0), st.text(1), st.i64(2) != 0};
  // Only one row is read, so the shared statement is reset before returning rather than left
  // mid-step.
  st.reset();
  return c;
}

std::vector<int64_t> currentMembers(Connection& db, int64_t conversationId) {
  auto& st = db.prepare("SELECT user_id FROM conversation_members WHERE conversation_id = ? AND left_at IS NULL");
  st.bind(conversationId);
  std::vector<int64_t> ids;
  while (st.step()) ids.push_back(st.i64(0));
  return ids;
}

namespace {
std::string directKey(int64_t a, int64_t b) {
  // Smaller id first, so (7, 3) and (3, 7) both give "3:7".
  return std::to_string(std::min(a, b)) + ":" + std::to_string(std::max(a, b));
}

}  // namespace

std::optional<int64_t> directConversation(Connection& db, int64_t a, int64_t b) {
  return db.queryOne<int64_t>("SELECT id FROM conversations WHERE direct_key = ?", directKey(a, b));
}

namespace {
bool hasWritten(Connection& db, int64_t conversationId, int64_t memberId) {
  return db.exists("SELECT 1 FROM messages WHERE conversation_id = ? AND sender_id = ? LIMIT 1", conversationId,
                   memberId);
}

}  // namespace

// Refuses when `to` doesn't take messages from `from` (a group counts as a new contact).
void checkMayMessage(Connection& db, const Person& from, const Person& to, std::optional<int64_t> direct) {
  // A missing setting counts as "anyone".
  auto rule = to.setting("allowMessagesFrom", "anyone");
  if (rule == "anyone") return;
  // Once the recipient has written in their direct conversation with the sender, replies are
  // allowed whatever the rule.
  if (direct && hasWritten(db, *direct, to.id)) return;
  if (rule == "shared") {
    if (shareBetween(db, from.id, to.id)) return;
    domain::forbidden(to.handle() + " only takes messages from people they share music with.");
  }
  // Any rule other than "anyone" or "shared" refuses, as does "shared" without a share between the
  // two.
  domain::forbidden(to.handle() + " isn’t taking messages.");
}

std::string snippet(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
  return text.substr(0, cut) + "…";
}

std::string attachmentLine(const std::string& kind) {
  if (kind == "song") return "Sent a song";
  if (kind == "vaelo") return "Sent a vaelo";
  if (kind == "image") return "Sent an image";
  return "Sent a file";
}

CheckedMessage checkMessage(Connection& db, const Person& sender, const Scope& scope, MessageDraft draft) {
  if (!draft.conversationUid && !draft.toUsername) domain::invalid("Add a recipient.");
  CheckedMessage m;
  auto now = nowIso();
  for (const auto& s : draft.songs) {
    CheckedMessage::Song song{trackInScope(db, scope, s.trackUid), std::nullopt,
                              s.allowReshare.value_or(sender.flag("allowReshareDefault", true))};
    if (s.accessExpiresAt) {
      song.expiresAt = canonicalIso(*s.accessExpiresAt);
      if (!song.expiresAt) domain::invalid("“accessExpiresAt” must be an ISO time or null.");
      // The canonical time is compared as text with nowIso(), and a window ending now or earlier
      // is refused.
      if (*song.expiresAt <= now) domain::invalid("That listening window has already ended.");
    }
    m.songs.push_back(song);
  }
  for (const auto& uid : draft.vaeloUids) m.vaelos.emplace_back(vaeloInScope(db, scope, uid), uid);
  if (draft.replyTrackUid) {
    auto row = trackInScope(db, scope, *draft.replyTrackUid);
    // The title is read by the row just found in scope and kept with the uid, so the reply stores
    // both.
    m.replyTrack.emplace(*draft.replyTrackUid, *db.queryOne<std::string>("SELECT title FROM tracks WHERE id = ?", row));
  }
  m.draft = std::move(draft);
  return m;
}

std::pair<Conversation, int64_t> sendMessage(Connection& db, const Person& me, const Scope& scope,
                                             const CheckedMessage& message, const std::vector<StoredFile>& files) {
  const auto& draft = message.draft;
  Transaction tx(db);
  Conversation c;
  std::vector<Person> recipients;
  if (draft.conversationUid) {
    // Group and direct conversations alike need the sender as a current member; the recipients are
    // every other current member.
    c = requireConversation(db, *draft.conversationUid, me.id);
    for (auto id : currentMembers(db, c.id))
      if (id != me.id) recipients.push_back(requirePerson(db, id));
    // Only a direct conversation checks the recipient's rule, passing its own id so an earlier
    // message from them keeps it open.
    if (!c.isGroup)
      for (const auto& r : recipients) checkMayMessage(db, me, r, c.id);
  } else {
    auto found = findPersonByUsername(db, *draft.toUsername);
    if (!found) domain::notFound(noMemberCalled(db, *draft.toUsername));
    const auto& to = *found;
    if (to.id == me.id) domain::invalid("You can’t message yourself.");
    auto direct = directConversation(db, me.id, to.id);
    checkMayMessage(db, me, to, direct);
    if (direct) {
      c = {*direct, *db.queryOne<std::string>("SELECT uid FROM conversations WHERE id = ?", *direct), false};
    } else {
      auto now = nowIso();
      // The id stays 0 until the insert, then comes from lastInsertRowId; both members join with
      // the same timestamp.
      c = {0, newId("cnv"), false};
      db.prepare("INSERT INTO conversations (uid, is_group, direct_key, created_by, created_at) VALUES (?, 0, ?, ?, ?)")
          .bind(c.uid, directKey(me.id, to.id), me.id, now)
          .run();
      c.id = db.lastInsertRowId();
      for (auto id : {me.id, to.id})
        db.prepare("INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)")
            .bind(c.id, id, now)
            .run();
    }
    recipients.push_back(to);
  }
  std::optional<int64_t> replyToRow;
  if (draft.replyToUid) {
    replyToRow =
        db.queryOne<int64_t>("SELECT id FROM messages WHERE uid = ? AND conversation_id = ?", *draft.replyToUid, c.id);
    // A reply target must be in this same conversation, found by uid and conversation together.
    if (!replyToRow) domain::invalid("The message you reply to is not in this conversation.");
  }
  auto now = nowIso();
  const auto& replyTrack = message.replyTrack;
  db.prepare(
        "INSERT INTO messages (uid, conversation_id, sender_id, body, reply_track_uid, reply_track_title, "
        "reply_to_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(newId("msg"), c.id, me.id, draft.body, replyTrack ? std::optional(replyTrack->first) : std::nullopt,
            replyTrack ? std::optional(replyTrack->second) : std::nullopt, replyToRow, now)
      .run();
  auto messageId = db.lastInsertRowId();
  auto addAttachment = [&](const char* kind, std::optional<int64_t> track, std::optional<std::string> key,
                           std::optional<std::string> filename, int64_t size, std::optional<std::string> expires,
                           bool reshare) {
    db.prepare(
          "INSERT INTO message_attachments (uid, message_id, kind, track_id, object_key, filename, file_size_bytes, "
          "access_expires_at, allow_reshare, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(newId("att"), messageId, kind, track, key, filename, size, expires, reshare, now)
        .run();
    return db.lastInsertRowId();
  };
  for (const auto& s : message.songs)
    addAttachment("song", s.trackRow, std::nullopt, std::nullopt, 0, s.expiresAt, s.allowReshare);
  for (const auto& [row, uid] : message.vaelos) {
    // The attachment is stored first so the share can point at it, and its share_id is filled in
    // afterwards.
    auto attachment = addAttachment("vaelo", std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt, false);
    NewShare share;
    share.kind = "attachment";
    share.ownerId = me.id;
    share.workspaceId = scope.workspaceId;
    share.targetType = "vaelo";
    share.targetUid = uid;
    share.permission = "download";
    share.attachmentId = attachment;
    auto [shareId, slug] = insertShare(db, share);
    db.prepare("UPDATE message_attachments SET share_id = ? WHERE id = ?").bind(shareId, attachment).run();
  }
  for (const auto& f : files)
    addAttachment(f.kind.c_str(), std::nullopt, f.key, f.filename, static_cast<int64_t>(f.size), std::nullopt, false);
  db.prepare("UPDATE conversations SET last_message_id = ?, last_message_at = ? WHERE id = ?")
      .bind(messageId, now, c.id)
      .run();
  // Only the sender's last_read_id moves to this message; other members' marks stay where they
  // were.
  db.prepare("UPDATE conversation_members SET last_read_id = ? WHERE conversation_id = ? AND user_id = ?")
      .bind(messageId, c.id, me.id)
      .run();
  // Without a body, the line names the first kind present, songs before vaelos before files; with
  // none of those, files[0] is read, so a file is then expected.
  std::string line = draft.body ? snippet(*draft.body)
                                : attachmentLine(!message.songs.empty()    ? "song"
                                                 : !message.vaelos.empty() ? "vaelo"
                                                                           : files[0].kind);
  std::string title = me.handle();
  if (c.isGroup) {
    // The outer optional is whether a row came back, the inner whether the name is set; an unnamed
    // group keeps the bare handle.
    if (auto name = db.queryOne<std::optional<std::string>>("SELECT name FROM conversations WHERE id = ?", c.id);
        name && *name)
      title += " in “" + **name + "”";
  }
  // Each recipient gets one notification; the sender gets none.
  for (const auto& r : recipients) notify(db, r.id, {"message", title, line, std::nullopt, std::nullopt});
  tx.commit();
  return {c, messageId};
}

}  // namespace vaelo::server
