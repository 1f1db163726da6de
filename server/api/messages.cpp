// Conversations: direct ones (one per pair of members, made by the first message) and named
// groups. Opening a conversation reads it. Who may write to whom follows the recipient's
// `allowMessagesFrom`; a direct conversation in which the recipient has written is always
// open for replies.
#include "api/pictures.hpp"
#include "api/object_refs.hpp"
#include "api/routes.hpp"
#include "api/tagged_download.hpp"
#include "api/shares.hpp"
#include "domain/conversations.hpp"
#include "domain/vaelos.hpp"
#include "domain/people.hpp"
#include "domain/notifications.hpp"
#include "domain/copies.hpp"
#include "api/usernames.hpp"
#include "util/time.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "http/json_in.hpp"
#include "http/json_out.hpp"
#include "util/util.hpp"

#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

namespace vaelo::server {

namespace {

// Maximum passed to the text readers for a message body, both on posting and on editing.
constexpr size_t kMaxBody = 10000;
// Checked separately for songs, vaelos and uploaded files, so a single message can carry up to
// this many of each.
constexpr size_t kMaxAttachments = 20;
// readConversation uses this limit to find the smallest id among the newest messages.
constexpr int kThreadLimit = 1000;  // newest messages sent with a conversation

// --- reading ------------------------------------------------------------------------------

nlohmann::json opt(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); }

// The reader's context handed down to the JSON builders. origin makes media addresses absolute,
// and memberId decides the "mine" flags.
struct Viewer {
  App& app;
  std::string origin;
  int64_t memberId;
};

// One message_attachments row copied out in column order, so the statement can finish before
// attachmentJson queries the database.
struct RawAttachment {
  int64_t message;
  std::string uid, kind;
  std::optional<int64_t> track, share;
  std::optional<std::string> key, filename;
  int64_t size;
  std::optional<std::string> expires;
  bool reshare;
};

// Turns one attachment into JSON. A song counts as expired when its window has passed, its track
// id is null or the track row is gone. A vaelo counts as expired unless its share and target vaelo
// both exist and the share is unrevoked. Any other kind is a file, expired only when its object
// key is null.
nlohmann::json attachmentJson(Connection& db, const Viewer& v, const RawAttachment& a, LibraryCache& libraries) {
  const auto& kind = a.kind;
  nlohmann::json out = {{"id", a.uid}, {"kind", kind}, {"expired", false}};
  auto now = nowIso();
  if (kind == "song") {
    const auto& expires = a.expires;
    out["accessExpiresAt"] = opt(expires);
    out["allowReshare"] = a.reshare;
    // ISO text compares in time order. A window ending exactly now already counts as expired.
    bool expired = expires && *expires <= now;
    if (a.track) {
      auto& t = db.prepare("SELECT " VAELO_TRACK_COLUMNS " FROM tracks t WHERE t.id = ?");
      t.bind(*a.track);
      if (t.step()) {
        std::string track;
        JsonOut writer(track);
        writeTrack(writer, t, v.app, v.origin, TrackShowing::summary());
        out["track"] = nlohmann::json::parse(track);
        // Track details are still sent for an expired song, but without an audio address.
        if (!expired) {
          // The address ends with the listening window, not a day later.
          std::optional<int64_t> notAfter;
          // With no window the address gets no end set here.
          if (expires) notAfter = unixFromIso(*expires);
          // Playing ignores the tag query; saving the attachment ("&download=1") gets a tagged copy.
          if (auto audio = trackAudioUrl(t, v.app, v.origin, notAfter))
            out["audioUrl"] = *audio + tagQuery(v.app, t.view(TrackColumn::AudioKey), basicFacts(t.text(TrackColumn::Uid)));
        }
      } else {
        // The track row was deleted after the song was attached.
        expired = true;
      }
      t.reset();
    } else {
      expired = true;
    }
    out["expired"] = expired;
  } else if (kind == "vaelo") {
    bool expired = true;
    if (a.share) {
      auto& s = db.prepare(
          "SELECT s.slug, s.revoked_at, v.name, v.cover, v.artwork_key, v.id FROM shares s LEFT JOIN vaelos v ON "
          "v.uid = s.target_uid WHERE s.id = ?");
      s.bind(*a.share);
      // The LEFT JOIN gives a null vaelo id when the target vaelo no longer exists. That case
      // sends no "vaelo" object and stays expired.
      if (s.step() && !s.isNull(5)) {
        expired = !s.isNull(1);
        nlohmann::json vaelo = {{"name", s.text(2)}, {"cover", nlohmann::json::parse(s.view(3), nullptr, false)}};
        if (!s.isNull(4)) vaelo["artworkUrl"] = mediaUrl(v.app, v.origin, s.view(4));
        auto slug = s.text(0);
        auto vaeloRow = s.i64(5);
        // The slug and row id are copied out first, so the statement can be reset before
        // vaeloTrackRows runs its own queries on this connection.
        s.reset();
        vaelo["trackCount"] = vaeloTrackRows(db, vaeloRow, &libraries).size();
        // A revoked share still shows name, cover and count, but no slug to open it by.
        if (!expired) vaelo["slug"] = slug;
        out["vaelo"] = std::move(vaelo);
      } else {
        s.reset();
      }
    }
    out["expired"] = expired;
  } else {
    out["filename"] = opt(a.filename);
    out["fileSizeBytes"] = a.size;
    // The stored filename is passed along for the download address; an unnamed file gets an empty
    // one.
    if (a.key) out["fileUrl"] = mediaUrl(v.app, v.origin, *a.key, a.filename.value_or(""));
    else out["expired"] = true;
  }
  return out;
}

// Messages of a conversation (all with id >= fromId), oldest first.
nlohmann::json threadJson(Connection& db, const Viewer& v, const Conversation& c, int64_t fromId,
                          std::optional<int64_t> onlyId = std::nullopt) {
  // One tally per message and emoji, earliest emoji first. MAX(r.user_id = ?) is 1 when the viewer
  // is among the reactors.
  std::map<int64_t, nlohmann::json> reactions;  // message id → tallies
  {
    auto& st = db.prepare(
        "SELECT r.message_id, r.emoji, COUNT(*), MAX(r.user_id = ?), MIN(r.created_at) FROM message_reactions r "
        "JOIN messages m ON m.id = r.message_id WHERE m.conversation_id = ? AND m.id >= ? AND (? IS NULL OR m.id = ?) "
        "GROUP BY r.message_id, r.emoji ORDER BY r.message_id, MIN(r.created_at)");
    // onlyId is bound twice for "? IS NULL OR m.id = ?". With nullopt, every message from fromId
    // up matches.
    st.bind(v.memberId, c.id, fromId, onlyId, onlyId);
    while (st.step())
      reactions[st.i64(0)].push_back({{"emoji", st.text(1)}, {"count", st.i64(2)}, {"mine", st.i64(3) != 0}});
  }
  std::map<int64_t, nlohmann::json> attachments;
  {
    // Attachments of deleted messages are skipped here, so they never reach attachmentJson.
    auto& st = db.prepare(
        "SELECT a.uid, a.kind, a.track_id, a.share_id, a.object_key, a.filename, a.file_size_bytes, "
        "a.access_expires_at, a.allow_reshare, a.message_id FROM message_attachments a JOIN messages m ON "
        "m.id = a.message_id WHERE m.conversation_id = ? AND m.id >= ? AND (? IS NULL OR m.id = ?) AND "
        "m.deleted_at IS NULL ORDER BY a.id");
    st.bind(c.id, fromId, onlyId, onlyId);
    // attachmentJson runs queries of its own, so collect the rows first.
    std::vector<RawAttachment> raws;
    while (st.step())
      raws.push_back({st.i64(9), st.text(0), st.text(1), st.optI64(2), st.optI64(3), st.optText(4), st.optText(5),
                      st.i64(6), st.optText(7), st.i64(8) != 0});
    // Shared by every attachment in this one thread.
    LibraryCache libraries;  // smart vaelos over one library load it once
    for (const auto& r : raws) attachments[r.message].push_back(attachmentJson(db, v, r, libraries));
  }
  auto list = nlohmann::json::array();
  auto& st = db.prepare(
      "SELECT m.id, m.uid, m.sender_id, u.username, u.display_name, u.avatar_color, m.body, m.created_at, m.edited_at, "
      "m.read_at, m.pinned, m.deleted_at, m.reply_track_uid, m.reply_track_title, p.uid, p.body, p.deleted_at, "
      "pu.display_name, u.uid FROM messages m LEFT JOIN users u ON u.id = m.sender_id LEFT JOIN messages p ON "
      "p.id = m.reply_to_id LEFT JOIN users pu ON pu.id = p.sender_id WHERE m.conversation_id = ? AND m.id >= ? AND "
      "(? IS NULL OR m.id = ?) ORDER BY m.id");
  st.bind(c.id, fromId, onlyId, onlyId);
  while (st.step()) {
    auto id = st.i64(0);
    // A null sender_id is never "mine".
    bool mine = !st.isNull(2) && st.i64(2) == v.memberId;
    bool deleted = !st.isNull(11);
    // A deleted message keeps its place in the thread, with its body nulled and pinned false.
    // readAt is shown only to the sender.
    nlohmann::json m = {{"id", st.text(1)},
                        {"conversationId", c.uid},
                        {"senderId", opt(st.optText(18))},
                        {"senderUsername", opt(st.optText(3))},
                        {"senderName", opt(st.optText(4))},
                        {"senderColor", opt(st.optText(5))},
                        {"mine", mine},
                        {"body", deleted ? nlohmann::json(nullptr) : opt(st.optText(6))},
                        {"createdAt", st.text(7)},
                        {"editedAt", opt(st.optText(8))},
                        {"readAt", mine ? opt(st.optText(9)) : nlohmann::json(nullptr)},
                        {"pinned", !deleted && st.i64(10) != 0},
                        {"deleted", deleted},
                        {"reply", nullptr},
                        {"replyToMessage", nullptr},
                        {"attachments", nlohmann::json::array()},
                        {"reactions", nlohmann::json::array()}};
    // Reactions are tallied for deleted messages too, but are attached only when the message is
    // live, as are replies and attachments.
    if (!deleted) {
      if (!st.isNull(12)) m["reply"] = {{"trackId", st.text(12)}, {"title", st.isNull(13) ? "" : st.text(13)}};
      if (!st.isNull(14)) {
        // The quote shows "This message was deleted" when the quoted message is gone, "Attachment"
        // when it had no body, and otherwise a snippet of its text.
        std::string text = !st.isNull(16) ? "This message was deleted"
                                          : (st.isNull(15) ? std::string("Attachment") : snippet(st.text(15)));
        m["replyToMessage"] = {{"id", st.text(14)}, {"snippet", text}, {"senderName", opt(st.optText(17))}};
      }
      // Each message id is looked up once, so its tallies can be moved out of the map.
      if (auto it = attachments.find(id); it != attachments.end()) m["attachments"] = std::move(it->second);
      if (auto it = reactions.find(id); it != reactions.end()) m["reactions"] = std::move(it->second);
    }
    list.push_back(std::move(m));
  }
  return list;
}

// Reuses threadJson with fromId and onlyId both set to the message. The answer is null when that
// id is not in this conversation.
nlohmann::json oneMessage(Connection& db, const Viewer& v, const Conversation& c, int64_t messageId) {
  auto list = threadJson(db, v, c, messageId, messageId);
  return list.empty() ? nlohmann::json(nullptr) : list[0];
}

// Written straight to text: every open messages page polls this list, and building a tree of
// JSON values for 500 conversations cost more than reading them.
void listConversations(Context& ctx) {
  auto me = ctx.me().id;
  auto db = ctx.app.db.lease();
  // Both queries below read the same snapshot, so the member lists and the conversation rows
  // agree.
  ReadTransaction snapshot(*db);
  // The other members of every conversation, with the names this member gave them.
  struct Other {
    std::string id, name;
    std::optional<std::string> username, color;
  };
  // Keyed by conversation row id. It holds only current members other than this member, in joining
  // order.
  std::unordered_map<int64_t, std::vector<Other>> others;
  {
    auto& st = db->prepare(
        "SELECT cm.conversation_id, u.username, u.display_name, u.avatar_color, cn.nickname, u.uid FROM "
        "conversation_members mine JOIN conversation_members cm ON cm.conversation_id = mine.conversation_id AND "
        "cm.user_id != mine.user_id AND cm.left_at IS NULL JOIN users u ON u.id = cm.user_id LEFT JOIN contact_notes "
        "cn ON cn.owner_id = mine.user_id AND cn.contact_id = u.id WHERE mine.user_id = ? AND mine.left_at IS NULL "
        "ORDER BY cm.joined_at, u.id");
    st.bind(me);
    while (st.step()) {
      // The member's nickname wins unless it is null or empty, in which case the display name is
      // used.
      auto name = st.isNull(4) || st.view(4).empty() ? st.text(2) : st.text(4);
      others[st.i64(0)].push_back({st.text(5), std::move(name), st.optText(1), st.optText(3)});
    }
  }
  // Direct conversations appear only once they have a message; groups appear even when empty.
  // Unread counts messages after last_read_id that others sent and that are not deleted, and the
  // CASE skips that subquery when nothing is newer. A body-less last message borrows the kind of
  // its first attachment for the preview.
  auto& st = db->prepare(
      "SELECT c.id, c.uid, c.is_group, c.name, COALESCE(c.last_message_at, c.created_at), m.body, m.deleted_at, "
      "m.sender_id, CASE WHEN m.body IS NULL THEN (SELECT kind FROM message_attachments a WHERE a.message_id = m.id "
      "ORDER BY a.id LIMIT 1) END, "
      "CASE WHEN c.last_message_id > cm.last_read_id THEN (SELECT COUNT(*) FROM messages u WHERE "
      "u.conversation_id = c.id AND u.id > cm.last_read_id AND u.sender_id IS NOT ? AND u.deleted_at IS NULL) "
      "ELSE 0 END, su.display_name FROM conversation_members cm JOIN conversations c ON c.id = cm.conversation_id "
      "LEFT JOIN messages m ON m.id = c.last_message_id LEFT JOIN users su ON su.id = m.sender_id "
      "WHERE cm.user_id = ? AND cm.left_at IS NULL AND (c.is_group = 1 OR c.last_message_id IS NOT NULL) "
      "ORDER BY COALESCE(c.last_message_at, c.created_at) DESC, c.id DESC");
  st.bind(me, me);
  std::string body = "{\"conversations\":";
  JsonOut out(body);
  out.beginArray();
  // A static empty list, so the reference below stays valid for conversations with no other
  // current member.
  static const std::vector<Other> kNobody;
  while (st.step()) {
    bool group = st.i64(2) != 0;
    std::string preview;
    // Preview priority: a deleted notice first, then the body snippet, then an attachment line.
    if (!st.isNull(6)) preview = "This message was deleted";
    else if (!st.isNull(5) && !st.view(5).empty()) preview = snippet(st.text(5));
    else if (!st.isNull(8)) preview = attachmentLine(st.text(8));
    // Only a live last message gets a prefix. Mine reads "You: hi". In a group, someone else's
    // reads "<display name>: hi". In a direct conversation, the other person's message goes
    // unprefixed.
    if (!preview.empty() && !st.isNull(7) && st.isNull(6)) {
      if (st.i64(7) == me) preview = "You: " + preview;
      else if (group && !st.isNull(10)) preview = st.text(10) + ": " + preview;
    }
    auto found = others.find(st.i64(0));
    const auto& people = found == others.end() ? kNobody : found->second;
    out.beginObject();
    out.key("id").string(st.view(1));
    out.key("isGroup").boolean(group);
    out.key("name");
    // A direct conversation's name is always null; clients show the other member instead.
    if (group) out.stringOrNull(st.optText(3));
    else out.null();
    out.key("lastMessageAt").string(st.view(4));
    out.key("lastMessagePreview").string(preview);
    out.key("unreadCount").integer(st.i64(9));
    out.key("members");
    if (group) {
      out.beginArray();
      for (const auto& p : people) {
        out.beginObject();
        out.key("id").string(p.id);
        out.key("name").string(p.name);
        out.key("username").stringOrNull(p.username);
        out.endObject();
      }
      out.endArray();
    } else {
      // "members" is null for a direct conversation. The other* fields are added only while that
      // member is still present.
      out.null();
      if (!people.empty()) {
        out.key("otherId").string(people[0].id);
        out.key("otherName").string(people[0].name);
        out.key("otherUsername").stringOrNull(people[0].username);
        out.key("otherColor").stringOrNull(people[0].color);
      }
    }
    out.endObject();
  }
  out.endArray();
  // Closes the outer object opened in the initial text.
  body += "}";
  ctx.sendJsonText(std::move(body));
}

void readConversation(Context& ctx) {
  auto me = ctx.me().id;
  auto db = ctx.app.db.lease();
  auto c = requireConversation(*db, ctx.param("id"), me);
  // Opening a conversation reads it; the writes happen only when something is unread.
  auto& st = db->prepare(
      "SELECT c.last_message_id, cm.last_read_id FROM conversations c JOIN conversation_members cm ON "
      "cm.conversation_id = c.id AND cm.user_id = ? WHERE c.id = ?");
  st.bind(me, c.id);
  // The row is read without checking step's result.
  st.step();
  // A conversation with no messages gives 0, so the mark-as-read branch is skipped.
  auto last = st.optI64(0).value_or(0);
  auto read = st.i64(1);
  st.reset();
  // Both updates commit together. read_at is stamped only on others' messages after the old read
  // mark, which leaves earlier stamps in place.
  if (last > read) {
    Transaction tx(*db);
    db->prepare("UPDATE conversation_members SET last_read_id = ? WHERE conversation_id = ? AND user_id = ?")
        .bind(last, c.id, me)
        .run();
    db->prepare(
          "UPDATE messages SET read_at = ? WHERE conversation_id = ? AND id > ? AND read_at IS NULL AND "
          "sender_id IS NOT ?")
        .bind(nowIso(), c.id, read, me)
        .run();
    tx.commit();
  }
  ReadTransaction snapshot(*db);  // one read lock for the thread's per-attachment lookups
  // Example: ids 1 to 1500 give fromId 501. An empty conversation gives 0.
  auto& from = db->prepare(
      "SELECT COALESCE(MIN(id), 0) FROM (SELECT id FROM messages WHERE conversation_id = ? ORDER BY id DESC LIMIT ?)");
  from.bind(c.id, kThreadLimit);
  from.step();
  auto fromId = from.i64(0);
  from.reset();
  Viewer v{ctx.app, ctx.origin(), me};
  ctx.send({{"messages", threadJson(*db, v, c, fromId)}});
}

void unreadMessages(Context& ctx) {
  auto me = ctx.me().id;
  auto db = ctx.app.db.lease();
  // Sums the same per-conversation count that listConversations reports. The join's condition
  // skips conversations with nothing newer, and COALESCE makes "no rows" answer 0.
  auto& st = db->prepare(
      "SELECT COALESCE(SUM((SELECT COUNT(*) FROM messages u WHERE u.conversation_id = cm.conversation_id AND "
      "u.id > cm.last_read_id AND u.sender_id IS NOT ? AND u.deleted_at IS NULL)), 0) FROM conversation_members cm "
      "JOIN conversations c ON c.id = cm.conversation_id WHERE cm.user_id = ? AND cm.left_at IS NULL AND "
      "c.last_message_id > cm.last_read_id");
  st.bind(me, me);
  st.step();
  auto count = st.i64(0);
  st.reset();
  ctx.send({{"count", count}});
}

// --- writing -------------------------------------------------------------------------------

void addMembers(Connection& db, const Conversation& c, const Person& by, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto who = requirePersonByUsername(db, name);
    // The acting member is silently skipped if named.
    if (who.id == by.id) continue;
    auto& st = db.prepare("SELECT left_at FROM conversation_members WHERE conversation_id = ? AND user_id = ?");
    st.bind(c.id, who.id);
    bool present = st.step();
    bool left = present && !st.isNull(0);
    st.reset();
    // Current members are skipped. Someone who left is re-added, but only after passing the
    // messaging check like a newcomer.
    if (present && !left) continue;
    checkMayMessage(db, by, who, std::nullopt);
    auto& lastId = db.prepare("SELECT COALESCE(last_message_id, 0) FROM conversations WHERE id = ?");
    lastId.bind(c.id);
    lastId.step();
    auto last = lastId.i64(0);
    lastId.reset();
    // Someone (re)joining starts with the conversation read up to now.
    db.prepare(
          "INSERT INTO conversation_members (conversation_id, user_id, joined_at, last_read_id) VALUES (?, ?, ?, ?) "
          "ON CONFLICT (conversation_id, user_id) DO UPDATE SET left_at = NULL, joined_at = excluded.joined_at, "
          "last_read_id = excluded.last_read_id")
        .bind(c.id, who.id, nowIso(), last)
        .run();
  }
}

std::vector<std::string> usernameList(Fields& f, const char* name) {
  // A missing field gives an empty list.
  auto list = f.textList(name, 50, 100);
  return list.value_or(std::vector<std::string>{});
}

void createGroup(Context& ctx) {
  auto f = ctx.fields();
  auto names = usernameList(f, "usernames");
  auto name = trimJs(f.nullableText("name", 100).value_or(std::nullopt).value_or(""));
  auto db = ctx.app.db.lease();
  auto me = requirePerson(*db, ctx.me().id);
  std::set<std::string> others;
  for (const auto& n : names) {
    // Names are normalised, and the set drops duplicates. Empty results and the creator's own name
    // are removed.
    auto norm = normalizeUsername(n);
    if (!norm.empty() && (!me.username || norm != *me.username)) others.insert(norm);
  }
  if (others.empty()) badRequest("Add at least one other member.");
  Transaction tx(*db);
  auto uid = newId("cnv");
  auto now = nowIso();
  // A blank name is stored as NULL.
  db->prepare("INSERT INTO conversations (uid, is_group, name, created_by, created_at) VALUES (?, 1, ?, ?, ?)")
      .bind(uid, name.empty() ? std::optional<std::string>() : std::optional<std::string>(name), me.id, now)
      .run();
  Conversation c{db->lastInsertRowId(), uid, true};
  // The creator is added directly, without the messaging checks that addMembers applies to the
  // others.
  db->prepare("INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES (?, ?, ?)")
      .bind(c.id, me.id, now)
      .run();
  // Runs inside the same transaction, so one refused member rolls back the whole group.
  addMembers(*db, c, me, {others.begin(), others.end()});
  tx.commit();
  ctx.send({{"ok", true}, {"id", uid}});
}

void updateConversation(Context& ctx) {
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  auto me = requirePerson(*db, ctx.me().id);
  Transaction tx(*db);
  // All requested changes share one transaction; any badRequest below undoes the earlier ones.
  auto c = requireConversation(*db, ctx.param("id"), me.id);
  if (f.has("name")) {
    if (!c.isGroup) badRequest("Only a group has a name; set a nickname instead.");
    auto name = trimJs(f.requireText("name", 100));
    if (name.empty()) badRequest("A group needs a name.");
    db->prepare("UPDATE conversations SET name = ? WHERE id = ?").bind(name, c.id).run();
  }
  if (f.has("nickname")) {
    if (c.isGroup) badRequest("Nicknames are for direct conversations; rename the group instead.");
    auto nick = f.nullableText("nickname", 100).value_or(std::nullopt);
    std::optional<std::string> value;
    // A blank nickname stores NULL, which clears it. listConversations then falls back to the
    // display name.
    if (nick && !trimJs(*nick).empty()) value = trimJs(*nick);
    // The nickname is this member's own note about each other member of the direct conversation,
    // and is invisible to them.
    for (auto other : currentMembers(*db, c.id))
      if (other != me.id)
        db->prepare(
              "INSERT INTO contact_notes (owner_id, contact_id, nickname, updated_at) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (owner_id, contact_id) DO UPDATE SET nickname = excluded.nickname, "
              "updated_at = excluded.updated_at")
            .bind(me.id, other, value, nowIso())
            .run();
  }
  if (f.has("addUsernames")) {
    if (!c.isGroup) badRequest("People can only be added to a group.");
    addMembers(*db, c, me, usernameList(f, "addUsernames"));
  }
  if (auto leave = f.boolean("leave"); leave && *leave) {
    if (!c.isGroup) badRequest("Only a group can be left.");
    // A member who has left no longer finds the conversation's messages through requireMessage or
    // requireLiveSong.
    db->prepare("UPDATE conversation_members SET left_at = ? WHERE conversation_id = ? AND user_id = ?")
        .bind(nowIso(), c.id, me.id)
        .run();
  }
  tx.commit();
  ctx.send({{"ok", true}, {"id", c.uid}});
}

// Moves an uploaded attachment into the object store; a picture is told by its first bytes.
StoredFile storeUpload(App& app, int64_t memberId, UploadedFile& upload) {
  // Empty uploads are refused before anything is read or stored.
  if (upload.size == 0) badRequest("“" + upload.filename + "” is empty.");
  // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0. So "a/b.png"
  // becomes "b.png" and "b.png" stays whole.
  auto filename = upload.filename.substr(upload.filename.find_last_of("/\\") + 1);
  checkText("filename", filename, 255);
  std::ifstream in(upload.temp, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Shrinks to the bytes actually read, for files shorter than 16 bytes.
  head.resize(static_cast<size_t>(in.gcount()));
  auto picture = pictureType(head);
  // A recognised picture type overrides the filename's extension. An empty or over-long extension
  // becomes "bin".
  auto ext = picture.empty() ? ObjectStore::extensionOf(filename) : picture;
  if (ext.empty() || ext.size() > 10) ext = "bin";
  StoredFile file{ObjectStore::newKey(memberId, "message-files", ext), filename, picture.empty() ? "file" : "image",
                  upload.size};
  if (!app.objects.adopt(upload.temp, file.key)) throw HttpError(507, "The server could not store the file.");
  // The temporary file now belongs to the store, so the upload no longer names it.
  upload.temp.clear();
  return file;
}

void postMessage(Context& ctx) {
  nlohmann::json payload;
  // Multipart requests carry the JSON fields in a "payload" part, with any files as "file" parts.
  if (ctx.isMultipart()) {
    auto* text = ctx.form().text("payload");
    if (!text) badRequest("The form needs its “payload” part.");
    payload = parseOutsideJson(*text, "“payload”");
    if (payload.is_discarded() || !payload.is_object()) badRequest("“payload” must be the JSON text of an object.");
  } else {
    payload = ctx.json();
  }
  Fields f(payload);
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto me = requirePerson(*db, ctx.me().id);

  MessageDraft draft;
  draft.conversationUid = f.nullableText("conversationId", 100).value_or(std::nullopt);
  if (auto to = f.nullableText("toUsername", 100).value_or(std::nullopt)) {
    auto name = normalizeUsername(*to);
    // A name that normalises to empty counts as no recipient.
    if (!name.empty()) draft.toUsername = name;
  }
  if (!draft.conversationUid && !draft.toUsername) badRequest("Add a recipient.");
  if (auto b = f.nullableText("body", kMaxBody).value_or(std::nullopt)) {
    auto t = trimJs(*b);
    // A body of only whitespace means no body at all.
    if (!t.empty()) draft.body = t;
  }
  if (auto* list = f.array("songs")) {
    if (list->size() > kMaxAttachments) badRequest("Attach at most 20 songs.");
    for (const auto& s : *list) {
      if (!s.is_object()) badRequest("Each song needs a “trackId”.");
      Fields sf(s);
      draft.songs.push_back({sf.requireText("trackId", 100),
                             sf.nullableText("accessExpiresAt", 64).value_or(std::nullopt),
                             sf.boolean("allowReshare")});
    }
  }
  if (auto* list = f.array("vaelos")) {
    if (list->size() > kMaxAttachments) badRequest("Attach at most 20 vaelos.");
    for (const auto& v : *list) {
      if (!v.is_object()) badRequest("Each vaelo needs a “vaeloId”.");
      draft.vaeloUids.push_back(Fields(v).requireText("vaeloId", 100));
    }
  }
  draft.replyTrackUid = f.nullableText("replyTrackId", 100).value_or(std::nullopt);
  draft.replyToUid = f.nullableText("replyToId", 100).value_or(std::nullopt);
  // The draft is validated before any upload is stored, so a refused message leaves nothing in the
  // object store.
  auto message = checkMessage(*db, me, scope, std::move(draft));

  std::vector<UploadedFile*> uploads;
  if (ctx.isMultipart()) uploads = ctx.form().files("file");
  if (uploads.size() > kMaxAttachments) badRequest("Attach at most 20 files.");
  // At least one of body, song, vaelo or file is required.
  if (!message.draft.body && message.songs.empty() && message.vaelos.empty() && uploads.empty())
    badRequest("Write a message or attach something.");

  std::vector<StoredFile> files;
  // Files are stored first. Any exception, during storing, sending or building the answer, removes
  // every object stored so far and then rethrows.
  try {
    for (auto* u : uploads) files.push_back(storeUpload(ctx.app, me.id, *u));
    auto [conversation, messageId] = sendMessage(*db, me, scope, message, files);
    Viewer v{ctx.app, ctx.origin(), me.id};
    ctx.send({{"message", oneMessage(*db, v, conversation, messageId)}});
  } catch (...) {
    for (auto& file : files) ctx.app.objects.remove(file.key);
    throw;
  }
}

struct MessageRow {
  int64_t id = 0;
  Conversation conversation;
  std::optional<int64_t> senderId;
  bool deleted = false;
};

// Only current members find a message; anyone else gets 404. Deleted messages are still found,
// with deleted set.
MessageRow requireMessage(Connection& db, std::string_view uid, int64_t memberId) {
  auto& st = db.prepare(
      "SELECT m.id, c.id, c.uid, c.is_group, m.sender_id, m.deleted_at FROM messages m JOIN conversations c ON "
      "c.id = m.conversation_id JOIN conversation_members cm ON cm.conversation_id = c.id AND cm.user_id = ? AND "
      "cm.left_at IS NULL WHERE m.uid = ?");
  st.bind(memberId, uid);
  if (!st.step()) throw HttpError(404, "Message not found.");
  MessageRow m{st.i64(0), {st.i64(1), st.text(2), st.i64(3) != 0}, st.optI64(4), !st.isNull(5)};
  st.reset();
  return m;
}

void editMessage(Context& ctx) {
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  auto m = requireMessage(*db, ctx.param("id"), ctx.me().id);
  // A message whose sender is gone has an empty senderId, which never matches, so it answers 403.
  if (m.senderId != ctx.me().id) throw HttpError(403, "You can only edit your own messages.");
  if (m.deleted) badRequest("A deleted message can’t be edited.");
  auto body = trimJs(f.requireText("body", kMaxBody));
  if (body.empty()) badRequest("A message can’t be empty.");
  db->prepare("UPDATE messages SET body = ?, edited_at = ? WHERE id = ?").bind(body, nowIso(), m.id).run();
  Viewer v{ctx.app, ctx.origin(), ctx.me().id};
  ctx.send({{"ok", true}, {"conversationId", m.conversation.uid}, {"message", oneMessage(*db, v, m.conversation, m.id)}});
}

void deleteMessage(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto m = requireMessage(*db, ctx.param("id"), ctx.me().id);
  if (m.senderId != ctx.me().id) throw HttpError(403, "You can only delete your own messages.");
  std::vector<std::string> keys;
  // Deleting twice succeeds without doing anything the second time.
  if (!m.deleted) {
    Transaction tx(*db);
    // Object keys are collected before the attachment rows are deleted; afterwards they could not
    // be read.
    auto& st = db->prepare("SELECT object_key FROM message_attachments WHERE message_id = ? AND object_key IS NOT NULL");
    st.bind(m.id);
    while (st.step()) keys.push_back(st.text(0));
    auto now = nowIso();
    // Shares made from this message's attachments, such as forward links, are revoked. Any earlier
    // revocation time is kept.
    db->prepare(
          "UPDATE shares SET revoked_at = COALESCE(revoked_at, ?) WHERE attachment_id IN (SELECT id FROM "
          "message_attachments WHERE message_id = ?)")
        .bind(now, m.id)
        .run();
    db->prepare("DELETE FROM message_attachments WHERE message_id = ?").bind(m.id).run();
    db->prepare("DELETE FROM message_reactions WHERE message_id = ?").bind(m.id).run();
    db->prepare("UPDATE messages SET body = NULL, pinned = 0, deleted_at = ? WHERE id = ?").bind(now, m.id).run();
    tx.commit();
    // Runs after commit, so objects are released only once the rows naming them are gone.
    releaseObjects(ctx.app, *db, keys);
  }
  ctx.send({{"ok", true}, {"conversationId", m.conversation.uid}});
}

void setPinned(Context& ctx, bool pinned) {
  auto db = ctx.app.db.lease();
  auto m = requireMessage(*db, ctx.param("id"), ctx.me().id);
  // Unpinning a deleted message is allowed. Any current member may pin or unpin.
  if (m.deleted && pinned) badRequest("A deleted message can’t be pinned.");
  db->prepare("UPDATE messages SET pinned = ? WHERE id = ?").bind(pinned, m.id).run();
  ctx.send({{"ok", true}, {"conversationId", m.conversation.uid}, {"pinned", pinned}});
}

void react(Context& ctx) {
  auto f = ctx.fields();
  auto emoji = f.requireText("emoji", 32);
  // Only ASCII digits, '#' and '*' are allowed among ASCII bytes, together with surrounding
  // whitespace checks. Bytes of 0x80 and up pass unchecked.
  if (emoji.empty() || trimJs(emoji) != emoji) badRequest("“emoji” must be one emoji.");
  for (unsigned char c : emoji)
    if (c < 0x80 && !(c == '#' || c == '*' || (c >= '0' && c <= '9'))) badRequest("“emoji” must be one emoji.");
  auto db = ctx.app.db.lease();
  auto m = requireMessage(*db, ctx.param("id"), ctx.me().id);
  if (m.deleted) badRequest("A deleted message can’t take reactions.");
  Transaction tx(*db);
  db->prepare("DELETE FROM message_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?")
      .bind(m.id, ctx.me().id, emoji)
      .run();
  // Reacting toggles. If nothing was deleted the emoji is added; a second identical reaction
  // removes it.
  bool added = db->changes() == 0;
  if (added)
    db->prepare("INSERT INTO message_reactions (message_id, user_id, emoji, created_at) VALUES (?, ?, ?, ?)")
        .bind(m.id, ctx.me().id, emoji, nowIso())
        .run();
  tx.commit();
  Viewer v{ctx.app, ctx.origin(), ctx.me().id};
  auto message = oneMessage(*db, v, m.conversation, m.id);
  ctx.send({{"ok", true}, {"conversationId", m.conversation.uid}, {"added", added}, {"reactions", message["reactions"]}});
}

struct AttachmentRow {
  int64_t id = 0;
  std::string kind;
  std::optional<int64_t> trackRow;
  std::optional<std::string> expiresAt;
  bool allowReshare = false;
  std::optional<int64_t> senderId;
};

// Answers 404 for non-members or deleted messages, 400 for attachments that are not songs, and 410
// when the track is gone or the listening window has passed.
AttachmentRow requireLiveSong(Connection& db, std::string_view uid, int64_t memberId) {
  auto& st = db.prepare(
      "SELECT a.id, a.kind, a.track_id, a.access_expires_at, a.allow_reshare, m.sender_id FROM message_attachments a "
      "JOIN messages m ON m.id = a.message_id JOIN conversation_members cm ON cm.conversation_id = m.conversation_id "
      "AND cm.user_id = ? AND cm.left_at IS NULL WHERE a.uid = ? AND m.deleted_at IS NULL");
  st.bind(memberId, uid);
  if (!st.step()) throw HttpError(404, "Attachment not found.");
  AttachmentRow a{st.i64(0), st.text(1), st.optI64(2), st.optText(3), st.i64(4) != 0, st.optI64(5)};
  st.reset();
  if (a.kind != "song") badRequest("Only a song attachment can do that.");
  if (!a.trackRow || (a.expiresAt && *a.expiresAt <= nowIso())) throw HttpError(410, "Access to this song has expired.");
  return a;
}

void saveAttachmentSong(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto a = requireLiveSong(*db, ctx.param("id"), ctx.me().id);
  // A missing sender never matches, so such songs can still be saved.
  if (a.senderId == ctx.me().id) badRequest("That song is already in your library.");
  Transaction tx(*db);
  CopyIncludes includes{true, true, true, false, false};
  auto id = copyTrack(*db, *a.trackRow, scope, includes);
  // The notice goes to the track's owner, and only while the message still has a sender.
  if (a.senderId) {
    auto& st = db->prepare("SELECT title, uid, owner_id FROM tracks WHERE id = ?");
    st.bind(*a.trackRow);
    st.step();
    auto title = st.text(0), uid = st.text(1);
    auto owner = st.i64(2);
    st.reset();
    auto saver = requirePerson(*db, ctx.me().id);
    notify(*db, owner, {"save", saver.handle() + " saved “" + title + "” to their library", "From a message", uid,
                        std::nullopt});
  }
  tx.commit();
  // Built after commit from the new track copy's id.
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void createForwardLink(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto a = requireLiveSong(*db, ctx.param("id"), ctx.me().id);
  Transaction tx(*db);
  // One forward link per song attachment; it ends with the attachment's listening window.
  auto& st = db->prepare(
      "SELECT slug, max_uses FROM shares WHERE kind = 'forward' AND attachment_id = ? AND revoked_at IS NULL "
      "ORDER BY id DESC LIMIT 1");
  st.bind(a.id);
  std::string slug;
  // A new link is locked to one use when the attachment does not allow resharing.
  bool locked = !a.allowReshare;
  if (st.step()) {
    slug = st.text(0);
    // A reused link reports locked by whether it has a use limit, not by the attachment's current
    // setting.
    locked = !st.isNull(1);
    st.reset();
  } else {
    st.reset();
    auto& t = db->prepare("SELECT uid, owner_id, workspace_id FROM tracks WHERE id = ?");
    t.bind(*a.trackRow);
    t.step();
    NewShare share;
    share.kind = "forward";
    share.targetType = "track";
    share.targetUid = t.text(0);
    share.ownerId = t.i64(1);
    share.workspaceId = t.optText(2);
    t.reset();
    share.permission = "stream";
    // The link ends with the attachment's listening window, or never if it has none.
    share.expiresAt = a.expiresAt;
    if (locked) share.maxUses = 1;
    share.attachmentId = a.id;
    slug = insertShare(*db, share).second;
  }
  tx.commit();
  ctx.send({{"link", {{"url", "/s/" + slug}, {"locked", locked}}}});
}

}  // namespace

void registerMessageRoutes(Router& r) {
  r.get("/api/conversations", listConversations);
  r.get("/api/conversations/{id}", readConversation);
  r.post("/api/conversations", createGroup);
  r.patch("/api/conversations/{id}", updateConversation);
  r.get("/api/messages/unread", unreadMessages);
  // The multipart option lets the file parts through. The idempotent option is set only on this
  // route.
  r.post("/api/messages", postMessage, {.multipart = true, .idempotent = true});
  r.patch("/api/messages/{id}", editMessage);
  r.del("/api/messages/{id}", deleteMessage);
  // Pinning and unpinning share one handler, differing only in the flag.
  r.post("/api/messages/{id}/pin", [](Context& ctx) { setPinned(ctx, true); });
  r.del("/api/messages/{id}/pin", [](Context& ctx) { setPinned(ctx, false); });
  r.post("/api/messages/{id}/react", react);
  r.post("/api/messages/attachments/{id}/save", saveAttachmentSong);
  r.post("/api/messages/attachments/{id}/forward", createForwardLink);
}

}  // namespace vaelo::server
