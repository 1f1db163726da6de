/*
 * Stores, finds and uses shares. readShare turns a row selected with kShareColumns into a
 * ShareRecord, and the lookups build on it: by slug, the share a member received for a track, or
 * any share through which a member reaches a track. Link visitors are share_visitors rows, which
 * admitVisitor writes under the people limit. Plays, downloads and saves notify the owner.
 * createShare, the save functions and the revoke functions each group their writes in one
 * Transaction.
 */
#include "domain/shares.hpp"

#include "domain/copies.hpp"
#include "domain/error.hpp"
#include "domain/filter.hpp"
#include "domain/notifications.hpp"
#include "domain/people.hpp"
#include "domain/vaelos.hpp"
#include "util/ids.hpp"
#include "util/time.hpp"

namespace vaelo::server {

// Expiry is compared as ISO text against nowIso(). An expiry equal to now already counts as
// expired, and a share without expiresAt never expires.
bool ShareRecord::expired() const { return expiresAt && *expiresAt <= nowIso(); }

// readShare reads these columns by position, so its indexes 0 to 18 must follow this order.
const char* const kShareColumns =
    "s.id, s.uid, s.slug, s.kind, s.owner_id, s.workspace_id, s.target_type, s.target_uid, s.recipient_id, "
    "s.permission, s.expires_at, s.max_uses, s.scope, s.watermark, s.theme, s.password_hash, s.revoked_at, s.opens, "
    "s.plays";

ShareRecord readShare(const Statement& st) {
  ShareRecord s;
  s.id = st.i64(0);
  s.uid = st.text(1);
  s.slug = st.text(2);
  s.kind = st.text(3);
  s.ownerId = st.i64(4);
  s.workspaceId = st.optText(5);
  s.targetType = st.text(6);
  s.targetUid = st.text(7);
  s.recipientId = st.optI64(8);
  s.permission = st.text(9);
  s.expiresAt = st.optText(10);
  s.maxUses = st.optI64(11);
  // Scope JSON that fails to parse, or is not an object, becomes {}, so later lookups in it always
  // see an object.
  s.scope = nlohmann::json::parse(st.view(12), nullptr, false);
  if (!s.scope.is_object()) s.scope = nlohmann::json::object();
  s.watermark = st.i64(13) != 0;
  // A NULL theme and an unparsable one both end as JSON null, the default look; any other value
  // that parses is kept as it is.
  s.theme = st.isNull(14) ? nlohmann::json(nullptr) : nlohmann::json::parse(st.view(14), nullptr, false);
  if (s.theme.is_discarded()) s.theme = nullptr;
  s.passwordHash = st.optText(15);
  s.revokedAt = st.optText(16);
  s.opens = st.i64(17);
  s.plays = st.i64(18);
  return s;
}

namespace {
// `where` is pasted into the SQL text while `value` is bound, so `where` must be a fixed fragment
// with exactly one placeholder.
std::optional<ShareRecord> findShare(Connection& db, const char* where, std::string_view value) {
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns + " FROM shares s WHERE " + where);
  st.bind(value);
  if (!st.step()) return std::nullopt;
  auto s = readShare(st);
  st.reset();
  return s;
}
}  // namespace

// Any type other than "track" is read from vaelos. A cover that does not parse becomes null.
std::optional<ShareTarget> shareTarget(Connection& db, const std::string& type, const std::string& uid) {
  auto& st = db.prepare(type == "track" ? "SELECT title, artwork, artwork_key FROM tracks WHERE uid = ?"
                                        : "SELECT name, cover, artwork_key FROM vaelos WHERE uid = ?");
  st.bind(uid);
  if (!st.step()) return std::nullopt;
  ShareTarget t{st.text(0), nlohmann::json::parse(st.view(1), nullptr, false), st.optText(2)};
  if (t.cover.is_discarded()) t.cover = nullptr;
  st.reset();
  return t;
}

namespace {
// With days 3, who "@ana" and title "Demo", the event is titled "Follow up: “Demo”", dated three
// days from today, with the note "Shared with @ana 3 days earlier."
void addFollowUp(Connection& db, int64_t ownerId, int64_t shareId, int64_t days, const std::string& title,
                 const std::string& who) {
  auto now = nowIso();
  db.prepare(
        "INSERT INTO calendar_events (uid, owner_id, title, type, start_date, client, notes, remind_days, source, "
        "share_id, created_at, updated_at) VALUES (?, ?, ?, 'followup', ?, ?, ?, '[0]', 'followup', ?, ?, ?)")
      .bind(newId("evt"), ownerId, "Follow up: “" + title + "”", todayPlusDays(static_cast<int>(days)), who,
            "Shared with " + who + " " + std::to_string(days) + " days earlier.", shareId, now, now)
      .run();
}
}  // namespace

namespace {
// A share that gives the member (as its recipient) the track, one allowing downloads first.
std::optional<ShareRecord> receivedShareOf(Connection& db, int64_t memberId, std::string_view trackUid,
                                           bool& streamOnly) {
  // Download shares sort first, and newer before older within each group, so the first live share
  // that reaches the track is the one returned. Revoked rows are dropped in SQL; expired ones are
  // dropped by live() in the loop.
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns +
                        " FROM shares s WHERE s.recipient_id = ? AND s.kind = 'share' AND s.revoked_at IS NULL "
                        "ORDER BY s.permission = 'download' DESC, s.id DESC");
  st.bind(memberId);
  std::vector<ShareRecord> shares;
  while (st.step()) shares.push_back(readShare(st));
  // streamOnly matters only when nothing is returned. It is then true when some live share reaches
  // the track but only for streaming, which lets the caller answer Forbidden instead of NotFound.
  streamOnly = false;
  for (const auto& s : shares) {
    if (!s.live()) continue;
    bool reaches = false;
    if (s.targetType == "track")
      reaches = s.targetUid == trackUid;
    else
      for (auto row : shareTrackRows(db, s)) {
        // A vaelo reaches the track when one of its track rows carries that uid; the search stops
        // at the first match.
        auto& t = db.prepare("SELECT uid FROM tracks WHERE id = ?");
        t.bind(row);
        reaches = t.step() && t.view(0) == trackUid;
        t.reset();
        if (reaches) break;
      }
    if (!reaches) continue;
    if (s.canDownload()) return s;
    streamOnly = true;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ShareRecord> shareReachingTrack(Connection& db, int64_t memberId, std::string_view memberUid,
                                              int64_t trackRowId, std::string_view trackUid) {
  // The numbered parameters let the member id appear several times in one query. A row qualifies
  // when it is live, not the member's own, and aimed at a vaelo or at this track uid. It must also
  // be reached in one of three ways: as recipient, as an admitted visitor of a link, or as a
  // current member of an attachment's conversation.
  auto& st =
      db.prepare(std::string("SELECT ") + kShareColumns +
                 " FROM shares s WHERE s.revoked_at IS NULL AND (s.expires_at IS NULL OR s.expires_at > ?1) "
                 "AND s.owner_id != ?2 AND (s.target_type = 'vaelo' OR s.target_uid = ?3) AND ("
                 "s.recipient_id = ?2 "
                 "OR (s.recipient_id IS NULL AND s.kind != 'attachment' AND EXISTS (SELECT 1 FROM "
                 "share_visitors v WHERE v.share_id = s.id AND v.visitor = ?4)) "
                 "OR (s.kind = 'attachment' AND EXISTS (SELECT 1 FROM message_attachments a JOIN messages m ON "
                 "m.id = a.message_id JOIN conversation_members cm ON cm.conversation_id = m.conversation_id AND "
                 "cm.user_id = ?2 AND cm.left_at IS NULL WHERE a.share_id = s.id))) ORDER BY s.id DESC");
  st.bind(nowIso(), memberId, trackUid, memberVisitor(memberUid));
  std::vector<ShareRecord> shares;
  while (st.step()) shares.push_back(readShare(st));
  for (const auto& s : shares) {
    // Track rows already matched trackUid in SQL, but a vaelo still has to contain trackRowId. The
    // newest qualifying share wins.
    if (s.targetType == "track") return s;
    for (auto row : shareTrackRows(db, s))
      if (row == trackRowId) return s;
  }
  return std::nullopt;
}

std::optional<int64_t> trackRowByUid(Connection& db, std::string_view uid) {
  return db.queryOne<int64_t>("SELECT id FROM tracks WHERE uid = ?", uid);
}

// The "m:" prefix keeps member visitors apart from the cookie strings that browsers use in
// share_visitors.
std::string memberVisitor(std::string_view memberUid) { return "m:" + std::string(memberUid); }

bool isAdmitted(Connection& db, const ShareRecord& s, const std::string& visitor) {
  bool known = db.exists("SELECT 1 FROM share_visitors WHERE share_id = ? AND visitor = ?", s.id, visitor);
  return known;
}

// An unknown uid and a track outside the share both end in NotFound.
int64_t requireTrackInShare(Connection& db, const ShareRecord& s, std::string_view trackUid) {
  auto row = trackRowByUid(db, trackUid);
  if (row)
    for (auto r : shareTrackRows(db, s))
      if (r == *row) return *row;
  domain::notFound("That track isn’t part of this share.");
}

std::optional<ShareRecord> findShareBySlug(Connection& db, std::string_view slug) {
  if (slug.empty() || slug.size() > 64) return std::nullopt;
  return findShare(db, "s.slug = ?", slug);
}

std::pair<int64_t, std::string> insertShare(Connection& db, const NewShare& s) {
  auto slug = randomToken(12);
  db.prepare(
        "INSERT INTO shares (uid, slug, kind, owner_id, workspace_id, target_type, target_uid, recipient_id, "
        "permission, expires_at, max_uses, scope, watermark, theme, password_hash, follow_up_days, attachment_id, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(newId("shr"), slug, s.kind, s.ownerId, s.workspaceId, s.targetType, s.targetUid, s.recipientId,
            s.permission, s.expiresAt, s.maxUses, s.scope, s.watermark, s.theme, s.passwordHash, s.followUpDays,
            s.attachmentId, nowIso())
      .run();
  return {db.lastInsertRowId(), slug};
}

std::optional<int64_t> shareTargetRow(Connection& db, const ShareRecord& s) {
  return db.queryOne<int64_t>(
      s.targetType == "track" ? "SELECT id FROM tracks WHERE uid = ?" : "SELECT id FROM vaelos WHERE uid = ?",
      s.targetUid);
}

// A target deleted since sharing gives an empty list, so that share then reaches no track.
std::vector<int64_t> shareTrackRows(Connection& db, const ShareRecord& s) {
  auto row = shareTargetRow(db, s);
  if (!row) return {};
  if (s.targetType == "track") return {*row};
  return vaeloTrackRows(db, *row);
}

// With maxUses 2 and two visitors recorded, a third visitor is skipped while either of the two may
// still return. A NULL maxUses admits everyone, and INSERT OR IGNORE keeps a return visit from
// adding a second row.
bool admitVisitor(Connection& db, const ShareRecord& s, const std::string& visitor) {
  // One statement checks the limit and records the visitor, so people opening a link at the
  // same moment can never squeeze past its limit together.
  db.prepare(
        "INSERT OR IGNORE INTO share_visitors (share_id, visitor, first_seen_at) SELECT ?1, ?2, ?3 WHERE ?4 IS NULL "
        "OR (SELECT COUNT(*) FROM share_visitors WHERE share_id = ?1) < ?4 OR EXISTS (SELECT 1 FROM share_visitors "
        "WHERE share_id = ?1 AND visitor = ?2)")
      .bind(s.id, visitor, nowIso(), s.maxUses)
      .run();
  // Reading the row back answers true for a new or an earlier visitor alike, and false when the
  // insert was skipped.
  return isAdmitted(db, s, visitor);
}

void countOpen(Connection& db, const ShareRecord& s) {
  db.prepare("UPDATE shares SET opens = opens + 1, last_viewed_at = ? WHERE id = ?").bind(nowIso(), s.id).run();
}

// A missing id, or an id whose member no longer exists, gives "Someone".
std::string actorName(const std::optional<int64_t>& memberId, Connection& db) {
  if (memberId)
    if (auto p = findPerson(db, *memberId)) return p->handle();
  return "Someone";
}

namespace {
// Fills uid from the row. When the track is gone it returns "a track" and leaves uid as the caller
// passed it, which is empty in every caller here.
std::string trackTitle(Connection& db, int64_t row, std::string& uid) {
  auto& st = db.prepare("SELECT title, uid, owner_id FROM tracks WHERE id = ?");
  st.bind(row);
  if (!st.step()) return "a track";
  auto title = st.text(0);
  uid = st.text(1);
  st.reset();
  return title;
}
// Forward links are checked first, so a forward row reads "Through a forward link" whether or not
// it has a recipient.
std::string viaLine(Connection& db, const ShareRecord& s) {
  if (s.kind == "forward") return "Through a forward link";
  if (s.recipientId) return "Shared with " + actorName(s.recipientId, db);
  return "Through your share link";
}
}  // namespace

void countPlay(Connection& db, const ShareRecord& s, int64_t trackRowId, std::optional<int64_t> listenerId) {
  // The play row stores the share's uid, not its numeric id, in share_id.
  db.prepare("UPDATE shares SET plays = plays + 1 WHERE id = ?").bind(s.id).run();
  db.prepare("INSERT INTO plays (track_id, listener_id, share_id, played_at) VALUES (?, ?, ?, ?)")
      .bind(trackRowId, listenerId, s.uid, nowIso())
      .run();
  std::string uid;
  auto title = trackTitle(db, trackRowId, uid);
  notify(db, s.ownerId,
         {"stream", actorName(listenerId, db) + " played “" + title + "”", viaLine(db, s), uid, std::nullopt});
}

// A download changes no counter on the share; the owner is only told, and the actor is always
// "Someone".
void countDownload(Connection& db, const ShareRecord& s, int64_t trackRowId) {
  std::string uid;
  auto title = trackTitle(db, trackRowId, uid);
  notify(db, s.ownerId, {"download", "Someone downloaded “" + title + "”", viaLine(db, s), uid, std::nullopt});
}

int64_t saveFromShare(Connection& db, const ShareRecord& share, int64_t trackRowId, int64_t saverId, const Scope& to) {
  // A second save of the same track into the same library answers the first copy.
  auto sourceUid = db.queryOne<std::string>("SELECT uid FROM tracks WHERE id = ?", trackRowId);
  if (!sourceUid) domain::notFound("Track not found.");
  // The earlier copy is found by saved_from within the target scope. It is returned without making
  // a new copy or sending a second notification.
  if (auto earlier =
          db.queryOne<int64_t>("SELECT id FROM tracks WHERE saved_from = ? AND " VAELO_SCOPE_SQL, *sourceUid, to))
    return *earlier;
  auto id = copyTrack(db, trackRowId, to, CopyIncludes::fromScope(share.scope));
  // saved_from records the source uid, so the check above finds this copy on the next save.
  db.prepare("UPDATE tracks SET saved_from = ? WHERE id = ?").bind(*sourceUid, id).run();
  std::string uid;
  auto title = trackTitle(db, trackRowId, uid);
  notify(db, share.ownerId,
         {"save", actorName(saverId, db) + " saved “" + title + "” to their library", viaLine(db, share), uid,
          std::nullopt});
  return id;
}

std::pair<int64_t, std::string> createShare(Connection& db, const Person& owner, const std::optional<Person>& recipient,
                                            const NewShare& share) {
  // The row, the follow-up and the notification commit together or not at all.
  Transaction tx(db);
  auto [id, slug] = insertShare(db, share);
  // A target that no longer exists is titled "Untitled" instead of failing the share.
  auto title =
      shareTarget(db, share.targetType, share.targetUid).value_or(ShareTarget{"Untitled", nullptr, std::nullopt}).title;
  if (share.followUpDays)
    addFollowUp(db, owner.id, id, *share.followUpDays, title, recipient ? recipient->handle() : "your link");
  // The notification's track or vaelo slot is filled according to the target type, and its body
  // states the permission.
  if (recipient)
    notify(db, recipient->id,
           {"share", owner.handle() + " shared “" + title + "” with you",
            share.permission == "download" ? "Download allowed" : "Stream only",
            share.targetType == "track" ? std::optional(share.targetUid) : std::nullopt,
            share.targetType == "vaelo" ? std::optional(share.targetUid) : std::nullopt});
  tx.commit();
  return {id, slug};
}

int64_t saveReceivedTrack(Connection& db, const Scope& to, std::string_view trackUid) {
  // A track whose uid is already in the scope is refused before any share is searched.
  if (db.exists("SELECT 1 FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL, trackUid, to))
    domain::invalid("That track is already in your library.");
  bool streamOnly = false;
  auto share = receivedShareOf(db, to.memberId, trackUid, streamOnly);
  if (!share) {
    // A stream-only share explains the refusal; with no reaching share at all, the track reads as
    // missing.
    if (streamOnly) domain::forbidden("This share is stream only, so it can’t be saved. Ask for download access.");
    domain::notFound("Track not found.");
  }
  Transaction tx(db);
  auto id = saveFromShare(db, *share, *trackRowByUid(db, trackUid), to.memberId, to);
  tx.commit();
  return id;
}

SavedVaelo saveVaeloFromShare(Connection& db, const ShareRecord& share, int64_t saverId, const Scope& to) {
  auto vaeloRow = shareTargetRow(db, share);
  if (!vaeloRow) domain::notFound("The shared vaelo no longer exists.");
  Transaction tx(db);
  SavedVaelo saved;
  auto& st = db.prepare("SELECT name, artist, cover, artwork_key FROM vaelos WHERE id = ?");
  st.bind(*vaeloRow);
  st.step();
  saved.name = st.text(0);
  saved.artist = st.optText(1);
  saved.cover = st.text(2);
  saved.artworkKey = st.optText(3);
  st.reset();
  auto includes = CopyIncludes::fromScope(share.scope);
  // Tracks are copied in the vaelo's order, and the new vaelo lists the copies' uids, not the
  // originals'.
  for (auto row : vaeloTrackRows(db, *vaeloRow)) {
    auto id = copyTrack(db, row, to, includes);
    saved.trackUids.push_back(*db.queryOne<std::string>("SELECT uid FROM tracks WHERE id = ?", id));
  }
  saved.uid = newId("vlo");
  saved.createdAt = nowIso();
  db.prepare(
        "INSERT INTO vaelos (uid, owner_id, workspace_id, name, artist, kind, track_ids, is_smart, cover, artwork_key, "
        "tag_ids, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'vaelo', ?, 0, ?, ?, '[]', ?, ?)")
      .bind(saved.uid, to.memberId, to.workspaceId, saved.name, saved.artist, nlohmann::json(saved.trackUids).dump(),
            saved.cover, saved.artworkKey, saved.createdAt, saved.createdAt)
      .run();
  auto saver = requirePerson(db, saverId);
  notify(
      db, share.ownerId,
      {"save", saver.handle() + " saved your vaelo “" + saved.name + "”", std::nullopt, std::nullopt, share.targetUid});
  tx.commit();
  return saved;
}

void revokeShare(Connection& db, const Scope& scope, std::string_view uid) {
  // Only rows of kind "share" in the scope qualify, so forward, attachment and post rows read as
  // not found here.
  auto id =
      db.queryOne<int64_t>("SELECT id FROM shares WHERE uid = ? AND kind = 'share' AND " VAELO_SCOPE_SQL, uid, scope);
  if (!id) domain::notFound("Share not found.");
  Transaction tx(db);
  // COALESCE keeps the first revocation time when a share is revoked again. The follow-up reminder
  // is deleted in the same transaction.
  db.prepare("UPDATE shares SET revoked_at = COALESCE(revoked_at, ?) WHERE id = ?").bind(nowIso(), *id).run();
  db.prepare("DELETE FROM calendar_events WHERE share_id = ? AND source = 'followup'").bind(*id).run();
  tx.commit();
}

int revokeAllShares(Connection& db, const Scope& scope) {
  // One timestamp serves every update, so the final DELETE finds the shares revoked in this call
  // by revoked_at = now.
  auto now = nowIso();
  Transaction tx(db);
  db.prepare("UPDATE shares SET revoked_at = ? WHERE revoked_at IS NULL AND kind = 'share' AND " VAELO_SCOPE_SQL)
      .bind(now, scope)
      .run();
  // changes() is read after each UPDATE, so the returned count covers both kinds of rows.
  int count = db.changes();
  if (!scope.workspaceId) {
    // Links that lead into the member's message attachments: forward links (whoever made
    // them) and the slugs of attached vaelos.
    db.prepare(
          "UPDATE shares SET revoked_at = ? WHERE revoked_at IS NULL AND kind IN ('forward', 'attachment') AND "
          "attachment_id IN (SELECT a.id FROM message_attachments a JOIN messages m ON m.id = a.message_id "
          "WHERE m.sender_id = ?)")
        .bind(now, scope.memberId)
        .run();
    count += db.changes();
  }
  db.prepare(
        "DELETE FROM calendar_events WHERE source = 'followup' AND share_id IN (SELECT id FROM shares WHERE "
        "revoked_at = ?)")
      .bind(now)
      .run();
  tx.commit();
  return count;
}

}  // namespace vaelo::server
