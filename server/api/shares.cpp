// Shares and pitches: creating them, the sent and received lists, revoking one or all, and
// saving or playing what was shared.
#include "api/shares.hpp"

#include "api/routes.hpp"
#include "api/track_json.hpp"
#include "api/usernames.hpp"
#include "domain/attempt_limiter.hpp"
#include "domain/people.hpp"
#include "domain/share_access.hpp"
#include "http/error.hpp"
#include "http/json_out.hpp"
#include "util/passwords.hpp"
#include "util/time.hpp"

#include <regex>
#include <unordered_map>

namespace vaelo::server {

namespace {

// Null when there is no id or the member no longer exists; otherwise the bare username without
// "@", or the display name when the member has no username.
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
  // Keyed by member id. Misses are cached too: a deleted member is stored as nullopt, so it is
  // looked up only once per list.
  std::unordered_map<int64_t, std::optional<std::string>> names;
  std::optional<std::string> nameOf(Connection& db, std::optional<int64_t> id) {
    if (!id) return std::nullopt;
    auto it = names.find(*id);
    // emplace keeps whatever usernameOf returned, including nullopt, so the next row with the same
    // id skips the query.
    if (it == names.end()) it = names.emplace(*id, usernameOf(db, id)).first;
    return it->second;
  }
};

// Written straight to text: a sent box of a thousand shares spent most of its time building
// and freeing a tree of JSON values.
void writeShare(JsonOut& out, Context& ctx, Connection& db, const ShareRecord& s, const std::string& createdAt,
                const std::optional<std::string>& lastViewedAt, std::optional<int64_t> followUpDays,
                ShareListMemo& memo) {
  // The replace handler swaps invalid UTF-8 in stored JSON for U+FFFD, so one bad stored value
  // can't throw partway through an array that is already being written.
  auto dump = [](const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
  out.beginObject();
  out.key("id").string(s.uid);
  out.key("slug").string(s.slug);
  out.key("url").string(memo.origin + "/s/" + s.slug);
  out.key("targetType").string(s.targetType);
  out.key("targetId").string(s.targetUid);
  out.key("target");
  // The target may have been deleted since the share was made; "target" is then written as null
  // instead of an object.
  if (auto t = shareTarget(db, s.targetType, s.targetUid)) {
    out.beginObject();
    out.key("title").string(t->title);
    out.key("cover").raw(dump(t->cover));
    // The key is left out entirely, not set to null, when the target has no artwork key.
    if (t->artworkKey) out.key("artworkUrl").string(mediaUrl(ctx.app, memo.origin, *t->artworkKey));
    out.endObject();
  } else {
    out.null();
  }
  out.key("sharedByUsername").stringOrNull(memo.nameOf(db, s.ownerId));
  // Null for a link share, which has no recipient, and for a recipient who no longer exists.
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
  // Only whether a password is set goes out; the hash itself is never written.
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

// Sends a single share through the same writer and then parses it back, so a lone share has
// exactly the shape of a list entry. Each call builds a fresh memo.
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
  // The three extra columns are read at indexes 19 to 21, so they depend on kShareColumns filling
  // positions 0 to 18 in the order readShare expects. Newest shares come first, and at most 1000
  // are returned.
  auto& st = db.prepare(std::string("SELECT ") + kShareColumns +
                        ", s.created_at, s.last_viewed_at, s.follow_up_days FROM shares s WHERE " + where +
                        " ORDER BY s.id DESC LIMIT 1000");
  // The values are bound in order to the "?" placeholders in `where`.
  st.bind(args...);
  std::vector<std::tuple<ShareRecord, std::string, std::optional<std::string>, std::optional<int64_t>>> rows;
  while (st.step()) rows.emplace_back(readShare(st), st.text(19), st.optText(20), st.optI64(21));
  ShareListMemo memo{ctx.origin(), {}};
  std::string text;
  // Only a size hint of about 640 bytes per share plus the two brackets, e.g. 1000 shares reserve
  // 640002 bytes; longer entries still grow the string.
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

// A "#" followed by three or six hex digits: "#abc" and "#6366f1" match, "#abcd" does not.
const std::regex kColour("^#[0-9a-fA-F]{3}([0-9a-fA-F]{3})?$");

// Always returns all five keys, each false unless given. A missing or null scope gives all false,
// unknown keys are dropped, and each given non-null key must be a boolean. For example
// {"lyrics":true,"x":1} becomes lyrics true with the other four false.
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

// A missing or null theme stores no theme at all. Otherwise the surface defaults to "midnight",
// accent is kept only when given, and any other key is dropped.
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

// Missing or null gives nullopt. Any other value must be a whole number within [min, max], or the
// request fails with `message`.
std::optional<int64_t> wholeNumber(Fields& f, const char* name, int64_t min, int64_t max, const char* message) {
  auto v = f.nullableNumber(name);
  if (!v || !*v) return std::nullopt;
  double d = **v;
  // The round trip through int64 catches fractions: 2.5 becomes 2, 2.0 differs from 2.5, so it is
  // rejected.
  if (d != static_cast<double>(static_cast<int64_t>(d)) || d < min || d > max) badRequest(message);
  return static_cast<int64_t>(d);
}

void postShare(Context& ctx) {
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
  // Null, missing, blank or a lone "@" (which normalizes to empty) all make a link share with no
  // recipient.
  if (auto to = f.nullableText("toUsername", 100); to && *to && !normalizeUsername(**to).empty()) {
    recipient = requirePersonByUsername(*db, **to);
    if (recipient->id == me.id) badRequest("You can’t share with yourself.");
    s.recipientId = recipient->id;
  }
  // Falls back to the member's defaultSharePermission setting, then to "stream". The check below
  // also applies to that fallback, so an odd stored setting fails the request.
  s.permission = f.text("permission", 20).value_or(me.setting("defaultSharePermission", "stream"));
  if (s.permission != "stream" && s.permission != "download") badRequest("“permission” must be “stream” or “download”.");
  // 0 is accepted but sets no expiry. For example, 7 sets the expiry to now plus 7 × 86400
  // seconds.
  if (auto days = wholeNumber(f, "expiresInDays", 0, 3650, "“expiresInDays” must be a whole number of days or null."))
    if (*days > 0) s.expiresAt = isoDaysFromNow(static_cast<int>(*days));
  // A use limit and a password apply only to link shares; when there is a recipient, those fields
  // are ignored.
  if (!recipient) {
    s.maxUses = wholeNumber(f, "maxUses", 1, 1000000, "“maxUses” must be a whole number from 1, or null.");
    if (auto pw = f.nullableText("password", 200); pw && *pw) {
      // The password is trimmed before hashing, and one made only of whitespace leaves the share
      // without a password.
      auto trimmed = trimJs(**pw);
      if (!trimmed.empty()) s.passwordHash = hashPassword(trimmed);
    }
  }
  s.scope = scopeJson(f.value("scope"));
  s.watermark = f.boolean("watermark").value_or(false);
  s.theme = themeJson(f.value("theme"));
  s.followUpDays = wholeNumber(f, "followUpDays", 1, 365, "“followUpDays” must be a whole number from 1 to 365, or null.");

  // The share is read back by its slug so the answer shows the stored row. Its createdAt, however,
  // is the time of this answer, not the stored created_at.
  auto [id, slug] = createShare(*db, me, recipient, s);
  auto created = findShareBySlug(*db, slug);
  ctx.send({{"share", shareJson(ctx, *db, *created, nowIso(), std::nullopt, s.followUpDays)}});
}

}  // namespace

// Hands the member's id and uid, the client address and the app-wide sharePasswords to
// requireShareAccess, which decides whether the share may be used or throws.
ShareRecord shareAccess(Context& ctx, Connection& db, std::string_view slug,
                        const std::optional<std::string>& password) {
  const auto& me = ctx.me();
  return requireShareAccess(db, ctx.app.sharePasswords, slug, me.id, me.uid, ctx.clientAddress(), password);
}

// Reuses the list query narrowed to one id. It applies no revoked or expiry filter and gives null
// only when no row has that id.
nlohmann::json shareJsonOf(Context& ctx, Connection& db, int64_t shareId) {
  auto list = shareList(ctx, db, "s.id = ?", shareId);
  return list.empty() ? nlohmann::json(nullptr) : list[0];
}

namespace {

void saveReceived(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto id = saveReceivedTrack(*db, scope, ctx.param("id"));
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void saveSharedTrack(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto share = shareAccess(ctx, *db, ctx.param("slug"), ctx.fields().text("password", 200));
  auto row = requireTrackInShare(*db, share, ctx.param("trackId"));
  // The track is checked to be in the share before ownership and permission. An owner gets 400,
  // and a stream-only share gets 403 for everyone else.
  if (share.ownerId == ctx.me().id) badRequest("That track is already in your library.");
  if (!share.canDownload()) throw HttpError(403, "This share is stream only, so it can’t be saved. Ask for download access.");
  // saveFromShare runs inside one transaction, so its writes commit together or not at all.
  Transaction tx(*db);
  auto id = saveFromShare(*db, share, row, ctx.me().id, scope);
  tx.commit();
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void saveSharedVaelo(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  auto share = shareAccess(ctx, *db, ctx.param("slug"), ctx.fields().text("password", 200));
  if (share.targetType != "vaelo") badRequest("This share is not a vaelo.");
  if (share.ownerId == ctx.me().id) badRequest("That vaelo is already yours.");
  if (!share.canDownload()) throw HttpError(403, "This share is stream only, so it can’t be saved. Ask for download access.");
  auto saved = saveVaeloFromShare(*db, share, ctx.me().id, scope);
  // Built in the same shape as a vaelo in the share view. updatedAt equals createdAt because the
  // copy has just been made.
  nlohmann::json vaelo = {{"id", saved.uid},
                          {"name", saved.name},
                          {"artist", saved.artist ? nlohmann::json(*saved.artist) : nlohmann::json(nullptr)},
                          {"kind", "vaelo"},
                          {"isSmart", false},
                          {"cover", nlohmann::json::parse(saved.cover, nullptr, false)},
                          {"folder", nullptr},
                          {"tagIds", nlohmann::json::array()},
                          {"releaseInfo", nlohmann::json::object()},
                          {"trackIds", saved.trackUids},
                          {"createdAt", saved.createdAt},
                          {"updatedAt", saved.createdAt}};
  if (saved.artworkKey) vaelo["artworkUrl"] = mediaUrl(ctx.app, ctx.origin(), *saved.artworkKey);
  ctx.send({{"vaelo", vaelo}});
}

void recordSharePlay(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto share = shareAccess(ctx, *db, ctx.param("slug"), ctx.fields().text("password", 200));
  auto row = requireTrackInShare(*db, share, ctx.param("trackId"));
  Transaction tx(*db);
  // A play by the owner is not counted, but the request still answers ok.
  if (share.ownerId != ctx.me().id) countPlay(*db, share, row, ctx.me().id);
  tx.commit();
  ctx.ok();
}

void deleteShare(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  revokeShare(*db, scope, ctx.param("id"));
  ctx.ok();
}

void revokeAll(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto db = ctx.app.db.lease();
  // The answer carries the number of shares revoked.
  ctx.send({{"ok", true}, {"count", revokeAllShares(*db, scope)}});
}

void listShares(Context& ctx) {
  auto box = ctx.query("box").value_or("received");
  auto db = ctx.app.db.lease();
  // Every row's target and name lookup reads from this one snapshot.
  ReadTransaction snapshot(*db);  // one read lock for the target lookup of every row
  // The sent box lists all of the caller's live shares in scope, expired ones included. The
  // received box hides expired ones.
  if (box == "sent") {
    auto scope = scopeOf(ctx);
    return ctx.sendJsonText("{\"shares\":" +
                            shareListText(ctx, *db, "s.kind = 'share' AND s.revoked_at IS NULL AND s." VAELO_SCOPE_SQL,
                                          scope) +
                            "}");
  }
  if (box != "received") badRequest("“box” must be “received” or “sent”.");
  // expires_at is compared with nowIso() as text, which orders correctly only while both use the
  // same ISO layout.
  ctx.sendJsonText("{\"shares\":" +
                   shareListText(ctx, *db,
                                 "s.kind = 'share' AND s.recipient_id = ? AND s.revoked_at IS NULL AND "
                                 "(s.expires_at IS NULL OR s.expires_at > ?)",
                                 ctx.me().id, nowIso()) +
                   "}");
}

}  // namespace

void registerShareRoutes(Router& r) {
  // Only share creation is registered as idempotent.
  r.post("/api/shares", postShare, {.idempotent = true});
  r.get("/api/shares", listShares);
  r.del("/api/shares/{id}", deleteShare);
  r.post("/api/shares/revoke-all", revokeAll);
  r.post("/api/tracks/{id}/save", saveReceived);
  r.post("/api/share/{slug}/save/{trackId}", saveSharedTrack);
  r.post("/api/share/{slug}/save-vaelo", saveSharedVaelo);
  r.post("/api/share/{slug}/play/{trackId}", recordSharePlay);
}

}  // namespace vaelo::server
