// Shares and pitches: creating them, the sent and received lists, revoking one or all, and
// saving or playing what was shared.
#include "api/shares.hpp"

#include "api/routes.hpp"
#include "api/social.hpp"
#include "api/track_json.hpp"
#include "domain/attempt_limiter.hpp"
#include "domain/filter.hpp"
#include "domain/library.hpp"
#include "http/error.hpp"
#include "http/json_out.hpp"
#include "util/util.hpp"

#include <regex>
#include <unordered_map>

namespace vaelo::server {

bool ShareRecord::expired() const { return expiresAt && *expiresAt <= nowIso(); }

namespace {

constexpr const char* kShareColumns =
    "s.id, s.uid, s.slug, s.kind, s.owner_id, s.workspace_id, s.target_type, s.target_uid, s.recipient_id, "
    "s.permission, s.expires_at, s.max_uses, s.scope, s.watermark, s.theme, s.password_hash, s.revoked_at, s.opens, "
    "s.plays";

ShareRecord readShare(Statement& st) {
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
  s.scope = nlohmann::json::parse(st.view(12), nullptr, false);
  if (!s.scope.is_object()) s.scope = nlohmann::json::object();
  s.watermark = st.i64(13) != 0;
  s.theme = st.isNull(14) ? nlohmann::json(nullptr) : nlohmann::json::parse(st.view(14), nullptr, false);
  if (s.theme.is_discarded()) s.theme = nullptr;
  s.passwordHash = st.optText(15);
  s.revokedAt = st.optText(16);
  s.opens = st.i64(17);
  s.plays = st.i64(18);
  return s;
}

std::optional<ShareRecord> findShare(Connection& db, const char* where, std::string_view value) {
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns + " FROM shares s WHERE " + where);
  st.bind(value);
  if (!st.step()) return std::nullopt;
  auto s = readShare(st);
  st.reset();
  return s;
}

struct TargetInfo {
  std::string title;
  nlohmann::json cover;
  std::optional<std::string> artworkKey;
};

std::optional<TargetInfo> targetInfo(Connection& db, const std::string& type, const std::string& uid) {
  auto& st = db.prepare(type == "track" ? "SELECT title, artwork, artwork_key FROM tracks WHERE uid = ?"
                                        : "SELECT name, cover, artwork_key FROM vaelos WHERE uid = ?");
  st.bind(uid);
  if (!st.step()) return std::nullopt;
  TargetInfo t{st.text(0), nlohmann::json::parse(st.view(1), nullptr, false), st.optText(2)};
  if (t.cover.is_discarded()) t.cover = nullptr;
  st.reset();
  return t;
}

std::optional<std::string> usernameOf(Connection& db, std::optional<int64_t> id) {
  if (!id) return std::nullopt;
  auto p = findPerson(db, *id);
  if (!p) return std::nullopt;
  return p->username ? *p->username : p->displayName;
}

// What a list of shares looks up once instead of once per row: the origin, and the names of
// the few members a member's shares go between.
struct ShareListMemo {
  std::string origin;
  std::unordered_map<int64_t, std::optional<std::string>> names;
  std::optional<std::string> nameOf(Connection& db, std::optional<int64_t> id) {
    if (!id) return std::nullopt;
    auto it = names.find(*id);
    if (it == names.end()) it = names.emplace(*id, usernameOf(db, id)).first;
    return it->second;
  }
};

// Written straight to text: a sent box of a thousand shares spent most of its time building
// and freeing a tree of JSON values.
void writeShare(JsonOut& out, Context& ctx, Connection& db, const ShareRecord& s, const std::string& createdAt,
                const std::optional<std::string>& lastViewedAt, std::optional<int64_t> followUpDays,
                ShareListMemo& memo) {
  auto dump = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  out.beginObject();
  out.key("id").string(s.uid);
  out.key("slug").string(s.slug);
  out.key("url").string(memo.origin + "/s/" + s.slug);
  out.key("targetType").string(s.targetType);
  out.key("targetId").string(s.targetUid);
  out.key("target");
  if (auto t = targetInfo(db, s.targetType, s.targetUid)) {
    out.beginObject();
    out.key("title").string(t->title);
    out.key("cover").raw(dump(t->cover));
    if (t->artworkKey) out.key("artworkUrl").string(mediaUrl(ctx.app, memo.origin, *t->artworkKey));
    out.endObject();
  } else {
    out.null();
  }
  out.key("sharedByUsername").stringOrNull(memo.nameOf(db, s.ownerId));
  out.key("sharedWithUsername").stringOrNull(memo.nameOf(db, s.recipientId));
  out.key("permission").string(s.permission);
  out.key("expiresAt").stringOrNull(s.expiresAt);
  out.key("expired").boolean(s.expired());
  out.key("maxUses");
  if (s.maxUses) out.integer(*s.maxUses);
  else out.null();
  out.key("scope").raw(dump(s.scope));
  out.key("watermark").boolean(s.watermark);
  out.key("theme").raw(dump(s.theme));
  out.key("hasPassword").boolean(s.passwordHash.has_value());
  out.key("followUpDays");
  if (followUpDays) out.integer(*followUpDays);
  else out.null();
  out.key("opens").integer(s.opens);
  out.key("plays").integer(s.plays);
  out.key("lastViewedAt").stringOrNull(lastViewedAt);
  out.key("createdAt").string(createdAt);
  out.endObject();
}

nlohmann::json shareJson(Context& ctx, Connection& db, const ShareRecord& s, const std::string& createdAt,
                         const std::optional<std::string>& lastViewedAt, std::optional<int64_t> followUpDays) {
  ShareListMemo memo{ctx.origin(), {}};
  std::string text;
  JsonOut out(text);
  writeShare(out, ctx, db, s, createdAt, lastViewedAt, followUpDays, memo);
  return nlohmann::json::parse(text);
}

// The JSON array of the shares selected by `where` (over shares aliased s; bound values follow).
template <class... Args>
std::string shareListText(Context& ctx, Connection& db, const std::string& where, const Args&... args) {
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns +
                        ", s.created_at, s.last_viewed_at, s.follow_up_days FROM shares s WHERE " + where +
                        " ORDER BY s.id DESC LIMIT 1000");
  st.bind(args...);
  std::vector<std::tuple<ShareRecord, std::string, std::optional<std::string>, std::optional<int64_t>>> rows;
  while (st.step()) rows.emplace_back(readShare(st), st.text(19), st.optText(20), st.optI64(21));
  ShareListMemo memo{ctx.origin(), {}};
  std::string text;
  text.reserve(rows.size() * 640 + 2);
  JsonOut out(text);
  out.beginArray();
  for (const auto& [s, created, viewed, followUp] : rows) writeShare(out, ctx, db, s, created, viewed, followUp, memo);
  out.endArray();
  return text;
}

template <class... Args>
nlohmann::json shareList(Context& ctx, Connection& db, const std::string& where, const Args&... args) {
  return nlohmann::json::parse(shareListText(ctx, db, where, args...));
}

const std::regex kColour("^#[0-9a-fA-F]{3}([0-9a-fA-F]{3})?$");

std::string scopeJson(const nlohmann::json* scope) {
  nlohmann::json out = {{"credits", false}, {"releaseInfo", false}, {"lyrics", false}, {"splits", false},
                        {"clearance", false}};
  if (!scope || scope->is_null()) return out.dump();
  if (!scope->is_object()) badRequest("“scope” must be an object.");
  for (auto& [k, v] : out.items()) {
    auto it = scope->find(k);
    if (it == scope->end() || it->is_null()) continue;
    if (!it->is_boolean()) badRequest("“scope." + k + "” must be true or false.");
    v = *it;
  }
  return out.dump();
}

std::optional<std::string> themeJson(const nlohmann::json* theme) {
  if (!theme || theme->is_null()) return std::nullopt;
  if (!theme->is_object()) badRequest("“theme” must be an object or null.");
  nlohmann::json out = {{"surface", "midnight"}};
  if (auto it = theme->find("surface"); it != theme->end() && !it->is_null()) {
    static const char* kSurfaces[] = {"midnight", "graphite", "paper", "sky"};
    bool known = false;
    if (it->is_string())
      for (auto* s : kSurfaces) known = known || *it == s;
    if (!known) badRequest("“theme.surface” must be one of midnight, graphite, paper or sky.");
    out["surface"] = *it;
  }
  if (auto it = theme->find("accent"); it != theme->end() && !it->is_null()) {
    if (!it->is_string() || !std::regex_match(it->get<std::string>(), kColour))
      badRequest("“theme.accent” must be a colour such as #6366f1.");
    out["accent"] = *it;
  }
  return out.dump();
}

std::optional<int64_t> wholeNumber(Fields& f, const char* name, int64_t min, int64_t max, const char* message) {
  auto v = f.nullableNumber(name);
  if (!v || !*v) return std::nullopt;
  double d = **v;
  if (d != static_cast<double>(static_cast<int64_t>(d)) || d < min || d > max) badRequest(message);
  return static_cast<int64_t>(d);
}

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

void createShare(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.fields();
  auto type = f.requireText("targetType", 20);
  if (type != "track" && type != "vaelo") badRequest("“targetType” must be “track” or “vaelo”.");
  auto targetUid = f.requireText("targetId", 100);
  auto db = ctx.app.db.lease();
  auto me = requirePerson(*db, ctx.me().id);

  NewShare s;
  s.ownerId = me.id;
  s.workspaceId = scope.workspaceId;
  s.targetType = type;
  s.targetUid = targetUid;
  if (type == "track") requireTrack(*db, scope, targetUid);
  else requireVaelo(*db, scope, targetUid);

  std::optional<Person> recipient;
  if (auto to = f.nullableText("toUsername", 100); to && *to && !normalizeUsername(**to).empty()) {
    recipient = requirePersonByUsername(*db, **to);
    if (recipient->id == me.id) badRequest("You can’t share with yourself.");
    s.recipientId = recipient->id;
  }
  s.permission = f.text("permission", 20).value_or(me.setting("defaultSharePermission", "stream"));
  if (s.permission != "stream" && s.permission != "download") badRequest("“permission” must be “stream” or “download”.");
  if (auto days = wholeNumber(f, "expiresInDays", 0, 3650, "“expiresInDays” must be a whole number of days or null."))
    if (*days > 0) s.expiresAt = isoDaysFromNow(static_cast<int>(*days));
  if (!recipient) {
    s.maxUses = wholeNumber(f, "maxUses", 1, 1000000, "“maxUses” must be a whole number from 1, or null.");
    if (auto pw = f.nullableText("password", 200); pw && *pw) {
      auto trimmed = trimJs(**pw);
      if (!trimmed.empty()) s.passwordHash = hashPassword(trimmed);
    }
  }
  s.scope = scopeJson(f.value("scope"));
  s.watermark = f.boolean("watermark").value_or(false);
  s.theme = themeJson(f.value("theme"));
  s.followUpDays = wholeNumber(f, "followUpDays", 1, 365, "“followUpDays” must be a whole number from 1 to 365, or null.");

  Transaction tx(*db);
  auto [id, slug] = insertShare(*db, s);
  auto title = targetInfo(*db, type, targetUid).value_or(TargetInfo{"Untitled", nullptr, std::nullopt}).title;
  if (s.followUpDays) addFollowUp(*db, me.id, id, *s.followUpDays, title, recipient ? recipient->handle() : "your link");
  if (recipient)
    notify(*db, recipient->id,
           {"share", me.handle() + " shared “" + title + "” with you",
            s.permission == "download" ? "Download allowed" : "Stream only",
            type == "track" ? std::optional(targetUid) : std::nullopt,
            type == "vaelo" ? std::optional(targetUid) : std::nullopt});
  tx.commit();
  auto created = findShareBySlug(*db, slug);
  ctx.send({{"share", shareJson(ctx, *db, *created, nowIso(), std::nullopt, s.followUpDays)}});
}

}  // namespace

nlohmann::json shareJsonOf(Context& ctx, Connection& db, int64_t shareId) {
  auto list = shareList(ctx, db, "s.id = ?", shareId);
  return list.empty() ? nlohmann::json(nullptr) : list[0];
}

// Tracks a member reaches through a live share, with the share that gives access to it.
std::optional<ShareRecord> receivedShareOf(Connection& db, int64_t memberId, std::string_view trackUid,
                                           bool& streamOnly) {
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns +
                        " FROM shares s WHERE s.recipient_id = ? AND s.kind = 'share' AND s.revoked_at IS NULL "
                        "ORDER BY s.permission = 'download' DESC, s.id DESC");
  st.bind(memberId);
  std::vector<ShareRecord> shares;
  while (st.step()) shares.push_back(readShare(st));
  streamOnly = false;
  for (const auto& s : shares) {
    if (!s.live()) continue;
    bool reaches = false;
    if (s.targetType == "track") reaches = s.targetUid == trackUid;
    else
      for (auto row : shareTrackRows(db, s)) {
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

std::optional<ShareRecord> shareReachingTrack(Connection& db, const Member& member, int64_t trackRowId,
                                              std::string_view trackUid) {
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns +
                        " FROM shares s WHERE s.revoked_at IS NULL AND (s.expires_at IS NULL OR s.expires_at > ?1) "
                        "AND s.owner_id != ?2 AND (s.target_type = 'vaelo' OR s.target_uid = ?3) AND ("
                        "s.recipient_id = ?2 "
                        "OR (s.recipient_id IS NULL AND s.kind != 'attachment' AND EXISTS (SELECT 1 FROM "
                        "share_visitors v WHERE v.share_id = s.id AND v.visitor = ?4)) "
                        "OR (s.kind = 'attachment' AND EXISTS (SELECT 1 FROM message_attachments a JOIN messages m ON "
                        "m.id = a.message_id JOIN conversation_members cm ON cm.conversation_id = m.conversation_id AND "
                        "cm.user_id = ?2 AND cm.left_at IS NULL WHERE a.share_id = s.id))) ORDER BY s.id DESC");
  st.bind(nowIso(), member.id, trackUid, memberVisitor(member));
  std::vector<ShareRecord> shares;
  while (st.step()) shares.push_back(readShare(st));
  for (const auto& s : shares) {
    if (s.targetType == "track") return s;
    for (auto row : shareTrackRows(db, s))
      if (row == trackRowId) return s;
  }
  return std::nullopt;
}

std::optional<int64_t> trackRowByUid(Connection& db, std::string_view uid) {
  auto& st = db.prepare("SELECT id FROM tracks WHERE uid = ?");
  st.bind(uid);
  if (!st.step()) return std::nullopt;
  auto id = st.i64(0);
  st.reset();
  return id;
}

std::string memberVisitor(const Member& member) { return "m:" + member.uid; }

bool isAdmitted(Connection& db, const ShareRecord& s, const std::string& visitor) {
  auto& seen = db.prepare("SELECT 1 FROM share_visitors WHERE share_id = ? AND visitor = ?");
  seen.bind(s.id, visitor);
  bool known = seen.step();
  seen.reset();
  return known;
}

HttpError passwordRequired(const std::string& message) {
  HttpError e(401, message);
  e.with("passwordRequired", true);
  return e;
}

void checkSharePassword(App& app, const ShareRecord& s, const std::string& visitor, const std::string& password) {
  if (!s.passwordHash) return;
  auto key = s.slug + "|" + visitor;
  auto now = secondsNow();
  if (auto wait = app.sharePasswords.wait(key, now)) {
    auto n = std::to_string(*wait);
    HttpError e(429, "Too many wrong passwords. Wait " + n + (*wait == 1 ? " second" : " seconds") +
                         " and try again.");
    e.header("Retry-After", n);
    throw e;
  }
  if (!checkPassword(trimJs(password), *s.passwordHash)) {
    app.sharePasswords.fail(key, now);
    throw passwordRequired("That password isn’t right.");
  }
  app.sharePasswords.succeed(key);
}

// The share behind a slug, as the member may use it: to them, or a link they may open.
ShareRecord requireShareAccess(Context& ctx, Connection& db, std::string_view slug,
                               const std::optional<std::string>& password) {
  auto s = findShareBySlug(db, slug);
  if (!s) throw HttpError(404, "This share doesn’t exist.");
  if (s->revoked()) throw HttpError(410, "This share was revoked.");
  if (s->expired()) throw HttpError(410, "This share has expired.");
  auto& me = ctx.me();
  if (s->ownerId == me.id) return *s;
  if (s->recipientId) {
    if (*s->recipientId != me.id) throw HttpError(404, "This share doesn’t exist.");
    return *s;
  }
  if (s->kind == "attachment") {
    // A vaelo attachment opens for the members of its conversation.
    auto& st = db.prepare(
        "SELECT 1 FROM message_attachments a JOIN messages m ON m.id = a.message_id JOIN conversation_members cm "
        "ON cm.conversation_id = m.conversation_id AND cm.user_id = ? AND cm.left_at IS NULL WHERE a.share_id = ?");
    st.bind(me.id, s->id);
    bool member = st.step();
    st.reset();
    if (!member) throw HttpError(404, "This share doesn’t exist.");
    return *s;
  }
  auto visitor = memberVisitor(me);
  // A member admitted once (after the password, when there is one) stays admitted.
  if (isAdmitted(db, *s, visitor)) return *s;
  if (s->passwordHash) {
    if (!password) throw passwordRequired("This link is password protected.");
    checkSharePassword(ctx.app, *s, visitor, *password);
  }
  if (!admitVisitor(db, *s, visitor)) throw HttpError(403, "This link has reached its limit of people.");
  return *s;
}

int64_t requireTrackInShare(Connection& db, const ShareRecord& s, std::string_view trackUid) {
  auto row = trackRowByUid(db, trackUid);
  if (row)
    for (auto r : shareTrackRows(db, s))
      if (r == *row) return *row;
  throw HttpError(404, "That track isn’t part of this share.");
}

namespace {

void saveReceivedTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  const auto& uid = ctx.param("id");
  if (findTrack(*db, scope, uid)) badRequest("That track is already in your library.");
  bool streamOnly = false;
  auto share = receivedShareOf(*db, ctx.me().id, uid, streamOnly);
  if (!share) {
    if (streamOnly) throw HttpError(403, "This share is stream only, so it can’t be saved. Ask for download access.");
    throw HttpError(404, "Track not found.");
  }
  Transaction tx(*db);
  auto id = saveFromShare(*db, *share, *trackRowByUid(*db, uid), ctx.me(), scope);
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void saveSharedTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto share = requireShareAccess(ctx, *db, ctx.param("slug"), ctx.fields().text("password", 200));
  auto row = requireTrackInShare(*db, share, ctx.param("trackId"));
  if (share.ownerId == ctx.me().id) badRequest("That track is already in your library.");
  if (!share.canDownload()) throw HttpError(403, "This share is stream only, so it can’t be saved. Ask for download access.");
  Transaction tx(*db);
  auto id = saveFromShare(*db, share, row, ctx.me(), scope);
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void saveSharedVaelo(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto share = requireShareAccess(ctx, *db, ctx.param("slug"), ctx.fields().text("password", 200));
  if (share.targetType != "vaelo") badRequest("This share is not a vaelo.");
  if (share.ownerId == ctx.me().id) badRequest("That vaelo is already yours.");
  if (!share.canDownload()) throw HttpError(403, "This share is stream only, so it can’t be saved. Ask for download access.");
  auto vaeloRow = shareTargetRow(*db, share);
  if (!vaeloRow) throw HttpError(404, "The shared vaelo no longer exists.");
  Transaction tx(*db);
  auto& st = db->prepare("SELECT name, artist, cover, artwork_key FROM vaelos WHERE id = ?");
  st.bind(*vaeloRow);
  st.step();
  auto name = st.text(0);
  auto artist = st.optText(1);
  auto cover = st.text(2);
  auto art = st.optText(3);
  st.reset();
  auto includes = CopyIncludes::fromScope(share.scope);
  auto ids = nlohmann::json::array();
  for (auto row : vaeloTrackRows(*db, *vaeloRow)) {
    auto id = copyTrack(*db, row, scope, includes);
    auto& u = db->prepare("SELECT uid FROM tracks WHERE id = ?");
    u.bind(id);
    u.step();
    ids.push_back(u.text(0));
    u.reset();
  }
  auto uid = newId("vlo");
  auto now = nowIso();
  db->prepare(
        "INSERT INTO vaelos (uid, owner_id, workspace_id, name, artist, kind, track_ids, is_smart, cover, artwork_key, "
        "tag_ids, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'vaelo', ?, 0, ?, ?, '[]', ?, ?)")
      .bind(uid, scope.memberId, scope.workspaceId, name, artist, ids.dump(), cover, art, now, now)
      .run();
  auto saver = requirePerson(*db, ctx.me().id);
  notify(*db, share.ownerId,
         {"save", saver.handle() + " saved your vaelo “" + name + "”", std::nullopt, std::nullopt, share.targetUid});
  tx.commit();
  nlohmann::json vaelo = {{"id", uid},          {"name", name},
                          {"artist", artist ? nlohmann::json(*artist) : nlohmann::json(nullptr)},
                          {"kind", "vaelo"},    {"isSmart", false},
                          {"cover", nlohmann::json::parse(cover, nullptr, false)},
                          {"folder", nullptr},  {"tagIds", nlohmann::json::array()},
                          {"releaseInfo", nlohmann::json::object()},
                          {"trackIds", ids},    {"createdAt", now},
                          {"updatedAt", now}};
  if (art) vaelo["artworkUrl"] = mediaUrl(ctx.app, ctx.origin(), *art);
  ctx.send({{"vaelo", vaelo}});
}

void recordSharePlay(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto share = requireShareAccess(ctx, *db, ctx.param("slug"), ctx.fields().text("password", 200));
  auto row = requireTrackInShare(*db, share, ctx.param("trackId"));
  Transaction tx(*db);
  if (share.ownerId != ctx.me().id) countPlay(*db, share, row, ctx.me().id);
  tx.commit();
  ctx.ok();
}

void revokeShare(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto& st = db->prepare("SELECT id FROM shares WHERE uid = ? AND kind = 'share' AND " VAELO_SCOPE_SQL);
  st.bind(ctx.param("id"), scope.workspaceId, scope.workspaceId, scope.memberId);
  if (!st.step()) throw HttpError(404, "Share not found.");
  auto id = st.i64(0);
  st.reset();
  Transaction tx(*db);
  db->prepare("UPDATE shares SET revoked_at = COALESCE(revoked_at, ?) WHERE id = ?").bind(nowIso(), id).run();
  db->prepare("DELETE FROM calendar_events WHERE share_id = ? AND source = 'followup'").bind(id).run();
  tx.commit();
  ctx.ok();
}

void revokeAll(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto now = nowIso();
  Transaction tx(*db);
  db->prepare("UPDATE shares SET revoked_at = ? WHERE revoked_at IS NULL AND kind = 'share' AND " VAELO_SCOPE_SQL)
      .bind(now, scope.workspaceId, scope.workspaceId, scope.memberId)
      .run();
  int count = db->changes();
  if (!scope.workspaceId) {
    // Links that lead into the member's message attachments: forward links (whoever made
    // them) and the slugs of attached vaelos.
    db->prepare(
          "UPDATE shares SET revoked_at = ? WHERE revoked_at IS NULL AND kind IN ('forward', 'attachment') AND "
          "attachment_id IN (SELECT a.id FROM message_attachments a JOIN messages m ON m.id = a.message_id "
          "WHERE m.sender_id = ?)")
        .bind(now, scope.memberId)
        .run();
    count += db->changes();
  }
  db->prepare(
        "DELETE FROM calendar_events WHERE source = 'followup' AND share_id IN (SELECT id FROM shares WHERE "
        "revoked_at = ?)")
      .bind(now)
      .run();
  tx.commit();
  ctx.send({{"ok", true}, {"count", count}});
}

}  // namespace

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
  auto& st = db.prepare(s.targetType == "track" ? "SELECT id FROM tracks WHERE uid = ?"
                                                : "SELECT id FROM vaelos WHERE uid = ?");
  st.bind(s.targetUid);
  if (!st.step()) return std::nullopt;
  auto id = st.i64(0);
  st.reset();
  return id;
}

std::vector<int64_t> vaeloTrackRows(Connection& db, int64_t vaeloRowId, LibraryCache* cache) {
  auto& st = db.prepare("SELECT owner_id, workspace_id, track_ids, is_smart, smart_rules FROM vaelos WHERE id = ?");
  st.bind(vaeloRowId);
  if (!st.step()) return {};
  Scope scope{st.i64(0), st.optText(1)};
  auto ids = nlohmann::json::parse(st.view(2), nullptr, false);
  bool smart = st.i64(3) != 0;
  auto rules = nlohmann::json::parse(st.isNull(4) ? std::string_view("{}") : st.view(4), nullptr, false);
  st.reset();
  std::vector<int64_t> rows;
  if (!smart) {
    if (!ids.is_array()) return rows;
    for (const auto& uid : ids) {
      if (!uid.is_string()) continue;
      auto& t = db.prepare("SELECT id FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL);
      t.bind(uid.get<std::string>(), scope.workspaceId, scope.workspaceId, scope.memberId);
      if (t.step()) rows.push_back(t.i64(0));
      t.reset();
    }
    return rows;
  }
  auto filter = LibraryFilter::fromJson(rules.is_object() ? rules : nlohmann::json::object());
  if (cache) return cache->of(db, scope.workspaceId, scope.memberId).matching(filter);
  return LibraryRows::load(db, scope.workspaceId, scope.memberId).matching(filter);
}

std::vector<int64_t> shareTrackRows(Connection& db, const ShareRecord& s) {
  auto row = shareTargetRow(db, s);
  if (!row) return {};
  if (s.targetType == "track") return {*row};
  return vaeloTrackRows(db, *row);
}

bool admitVisitor(Connection& db, const ShareRecord& s, const std::string& visitor) {
  // One statement checks the limit and records the visitor, so people opening a link at the
  // same moment can never squeeze past its limit together.
  db.prepare(
        "INSERT OR IGNORE INTO share_visitors (share_id, visitor, first_seen_at) SELECT ?1, ?2, ?3 WHERE ?4 IS NULL "
        "OR (SELECT COUNT(*) FROM share_visitors WHERE share_id = ?1) < ?4 OR EXISTS (SELECT 1 FROM share_visitors "
        "WHERE share_id = ?1 AND visitor = ?2)")
      .bind(s.id, visitor, nowIso(), s.maxUses)
      .run();
  return isAdmitted(db, s, visitor);
}

void countOpen(Connection& db, const ShareRecord& s) {
  db.prepare("UPDATE shares SET opens = opens + 1, last_viewed_at = ? WHERE id = ?").bind(nowIso(), s.id).run();
}

std::string actorName(const std::optional<int64_t>& memberId, Connection& db) {
  if (memberId)
    if (auto p = findPerson(db, *memberId)) return p->handle();
  return "Someone";
}

namespace {
std::string trackTitle(Connection& db, int64_t row, std::string& uid) {
  auto& st = db.prepare("SELECT title, uid, owner_id FROM tracks WHERE id = ?");
  st.bind(row);
  if (!st.step()) return "a track";
  auto title = st.text(0);
  uid = st.text(1);
  st.reset();
  return title;
}
std::string viaLine(Connection& db, const ShareRecord& s) {
  if (s.kind == "forward") return "Through a forward link";
  if (s.recipientId) return "Shared with " + actorName(s.recipientId, db);
  return "Through your share link";
}
}  // namespace

void countPlay(Connection& db, const ShareRecord& s, int64_t trackRowId, std::optional<int64_t> listenerId) {
  db.prepare("UPDATE shares SET plays = plays + 1 WHERE id = ?").bind(s.id).run();
  db.prepare("INSERT INTO plays (track_id, listener_id, share_id, played_at) VALUES (?, ?, ?, ?)")
      .bind(trackRowId, listenerId, s.uid, nowIso())
      .run();
  std::string uid;
  auto title = trackTitle(db, trackRowId, uid);
  notify(db, s.ownerId, {"stream", actorName(listenerId, db) + " played “" + title + "”", viaLine(db, s), uid, std::nullopt});
}

void countDownload(Connection& db, const ShareRecord& s, int64_t trackRowId) {
  std::string uid;
  auto title = trackTitle(db, trackRowId, uid);
  notify(db, s.ownerId, {"download", "Someone downloaded “" + title + "”", viaLine(db, s), uid, std::nullopt});
}

int64_t saveFromShare(Connection& db, const ShareRecord& share, int64_t trackRowId, const Member& saver,
                      const Scope& to) {
  auto id = copyTrack(db, trackRowId, to, CopyIncludes::fromScope(share.scope));
  std::string uid;
  auto title = trackTitle(db, trackRowId, uid);
  notify(db, share.ownerId,
         {"save", actorName(saver.id, db) + " saved “" + title + "” to their library", viaLine(db, share), uid,
          std::nullopt});
  return id;
}

void registerShareRoutes(Router& r) {
  r.post("/api/shares", createShare, {.idempotent = true});
  r.get("/api/shares", [](Context& ctx) {
    auto box = ctx.query("box").value_or("received");
    auto db = ctx.app.db.lease();
    ReadTransaction snapshot(*db);  // one read lock for the target lookup of every row
    if (box == "sent") {
      auto scope = scopeOf(ctx);
      return ctx.sendJsonText("{\"shares\":" +
                              shareListText(ctx, *db, "s.kind = 'share' AND s.revoked_at IS NULL AND s." VAELO_SCOPE_SQL,
                                            scope.workspaceId, scope.workspaceId, scope.memberId) +
                              "}");
    }
    if (box != "received") badRequest("“box” must be “received” or “sent”.");
    ctx.sendJsonText("{\"shares\":" +
                     shareListText(ctx, *db,
                                   "s.kind = 'share' AND s.recipient_id = ? AND s.revoked_at IS NULL AND "
                                   "(s.expires_at IS NULL OR s.expires_at > ?)",
                                   ctx.me().id, nowIso()) +
                     "}");
  });
  r.del("/api/shares/{id}", revokeShare);
  r.post("/api/shares/revoke-all", revokeAll);
  r.post("/api/tracks/{id}/save", saveReceivedTrack);
  r.post("/api/share/{slug}/save/{trackId}", saveSharedTrack);
  r.post("/api/share/{slug}/save-vaelo", saveSharedVaelo);
  r.post("/api/share/{slug}/play/{trackId}", recordSharePlay);
}

}  // namespace vaelo::server
