// Friends, member profiles, private contact notes, referrals and account deletion requests.
// A profile is public unless its member set `profileVisibility` to "private"; a private
// profile shows its name and avatar to everyone (so a friend request is still possible) and
// the rest only to the member and their friends.
#include "api/routes.hpp"
#include "domain/people.hpp"
#include "domain/notifications.hpp"
#include "api/usernames.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <build_settings.h>

namespace vaelo::server {

namespace {

// One friendships row. `requester` is the member who asked and `addressee` the member asked. `id`
// is the internal row id used in updates, and `uid` is the public id sent to clients. A status of
// "accepted" means friends; new rows start as 'pending'.
struct Friendship {
  int64_t id = 0;
  std::string uid;
  int64_t requester = 0, addressee = 0;
  std::string status;
};

// Finds the row linking a and b in either direction, so the order of the arguments doesn't matter.
// Returns nullopt when the two have no row.
std::optional<Friendship> friendshipBetween(Connection& db, int64_t a, int64_t b) {
  auto& st = db.prepare(
      "SELECT id, uid, requester_id, addressee_id, status FROM friendships WHERE (requester_id = ? AND addressee_id = ?) "
      "OR (requester_id = ? AND addressee_id = ?)");
  st.bind(a, b, b, a);
  if (!st.step()) return std::nullopt;
  Friendship f{st.i64(0), st.text(1), st.i64(2), st.i64(3), st.text(4)};
  st.reset();
  return f;
}

// {id} names a friend request, or the other member of a friendship.
Friendship requireFriendship(Connection& db, const std::string& id, int64_t me) {
  // Matches a row that `me` belongs to, where `id` equals either the row's uid or the uid of the
  // other member. The CASE picks whichever side isn't `me`. A request can therefore be named by
  // its own id or by the friend's user id, and anything else gives 404.
  auto& st = db.prepare(
      "SELECT f.id, f.uid, f.requester_id, f.addressee_id, f.status FROM friendships f WHERE (f.requester_id = ?1 OR "
      "f.addressee_id = ?1) AND (f.uid = ?2 OR (SELECT uid FROM users WHERE id = CASE WHEN f.requester_id = ?1 THEN "
      "f.addressee_id ELSE f.requester_id END) = ?2)");
  st.bind(me, id);
  if (!st.step()) throw HttpError(404, "Friend request not found.");
  Friendship f{st.i64(0), st.text(1), st.i64(2), st.i64(3), st.text(4)};
  st.reset();
  return f;
}

// Gives the relation from `me`'s side: "requested" when `me` asked and it is still pending,
// "incoming" when the other member asked.
std::string friendStatus(Connection& db, int64_t me, int64_t other) {
  if (me == other) return "self";
  auto f = friendshipBetween(db, me, other);
  if (!f) return "none";
  if (f->status == "accepted") return "friends";
  return f->requester == me ? "requested" : "incoming";
}

void listFriends(Context& ctx) {
  auto me = ctx.me().id;
  auto db = ctx.app.db.lease();
  // Newest first, ordering accepted friendships by acceptance time and pending ones by creation
  // time.
  auto& st = db->prepare(
      "SELECT f.uid, f.requester_id, f.addressee_id, f.status, f.created_at, f.accepted_at FROM friendships f WHERE "
      "f.requester_id = ? OR f.addressee_id = ? ORDER BY COALESCE(f.accepted_at, f.created_at) DESC");
  st.bind(me, me);
  struct Row {
    std::string uid;
    int64_t other;
    bool incoming;
    std::string status, created;
    std::optional<std::string> accepted;
  };
  // All rows are read into this vector first, and findPerson runs only after the loop.
  std::vector<Row> rows;
  while (st.step()) {
    // The other member is whichever side isn't `me`. A row is incoming when the other member
    // asked.
    bool mineRequest = st.i64(1) == me;
    rows.push_back({st.text(0), mineRequest ? st.i64(2) : st.i64(1), !mineRequest, st.text(3), st.text(4), st.optText(5)});
  }
  auto friends = nlohmann::json::array(), incoming = nlohmann::json::array(), outgoing = nlohmann::json::array();
  for (const auto& r : rows) {
    auto p = findPerson(*db, r.other);
    // Rows whose other member findPerson can't find are left out of all three lists.
    if (!p) continue;
    auto person = personJson(*p);
    if (r.status == "accepted") {
      // "since" falls back to the creation time when accepted_at is null.
      person["since"] = r.accepted.value_or(r.created);
      friends.push_back(std::move(person));
    } else {
      nlohmann::json req = {{"id", r.uid}, {"user", person}, {"createdAt", r.created}};
      (r.incoming ? incoming : outgoing).push_back(std::move(req));
    }
  }
  ctx.send({{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}});
}

void requestFriend(Context& ctx) {
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  auto me = requirePerson(*db, ctx.me().id);
  auto other = requirePersonByUsername(*db, f.requireText("username", 100));
  if (other.id == me.id) badRequest("You can’t add yourself as a friend.");
  // The lookup and the write share one transaction, so a row can't appear between them. Four cases
  // follow: already friends, the other member asked first, `me` already asked (no second row or
  // notification), or no row yet.
  Transaction tx(*db);
  auto existing = friendshipBetween(*db, me.id, other.id);
  std::string status;
  if (existing && existing->status == "accepted") {
    status = "friends";
  } else if (existing && existing->requester == other.id) {
    // They asked first: asking back accepts.
    db->prepare("UPDATE friendships SET status = 'accepted', accepted_at = ? WHERE id = ?").bind(nowIso(), existing->id).run();
    notify(*db, other.id, {"friend", me.handle() + " accepted your friend request", std::nullopt, std::nullopt, std::nullopt});
    status = "friends";
  } else if (existing) {
    status = "requested";
  } else {
    db->prepare("INSERT INTO friendships (uid, requester_id, addressee_id, status, created_at) VALUES (?, ?, ?, 'pending', ?)")
        .bind(newId("frq"), me.id, other.id, nowIso())
        .run();
    notify(*db, other.id, {"friend", me.handle() + " sent you a friend request", "Accept it from their profile.",
                           std::nullopt, std::nullopt});
    status = "requested";
  }
  tx.commit();
  ctx.send({{"status", status}});
}

// Accepting an accepted friendship reports "friends" to either member. Otherwise only the
// addressee may accept, so the requester gets 403.
void acceptFriend(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto me = requirePerson(*db, ctx.me().id);
  auto f = requireFriendship(*db, ctx.param("id"), me.id);
  if (f.status == "accepted") return ctx.send({{"status", "friends"}});
  if (f.addressee != me.id) throw HttpError(403, "Only the person you asked can accept this request.");
  Transaction tx(*db);
  db->prepare("UPDATE friendships SET status = 'accepted', accepted_at = ? WHERE id = ?").bind(nowIso(), f.id).run();
  notify(*db, f.requester, {"friend", me.handle() + " accepted your friend request", std::nullopt, std::nullopt, std::nullopt});
  tx.commit();
  ctx.send({{"status", "friends"}});
}

// Either member can delete the row. That covers cancelling one's own request, declining an
// incoming one, and ending a friendship, and none of them sends a notification.
void removeFriend(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto f = requireFriendship(*db, ctx.param("id"), ctx.me().id);
  db->prepare("DELETE FROM friendships WHERE id = ?").bind(f.id).run();
  ctx.ok();
}

// --- profiles and contacts -----------------------------------------------------------------

bool canSeeProfile(Connection& db, const Person& viewer, const Person& owner) {
  // Members always see their own profile. Any visibility other than "private", including an unset
  // one that defaults to "public", is visible to all; a private profile needs an accepted
  // friendship.
  if (viewer.id == owner.id) return true;
  if (owner.setting("profileVisibility", "public") != "private") return true;
  return areFriends(db, viewer.id, owner.id);
}

void profile(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto viewer = requirePerson(*db, ctx.me().id);
  auto owner = requirePersonByUsername(*db, ctx.param("username"));
  auto p = personJson(owner);
  p["isMe"] = viewer.id == owner.id;
  p["friendStatus"] = friendStatus(*db, viewer.id, owner.id);
  bool visible = canSeeProfile(*db, viewer, owner);
  p["private"] = owner.setting("profileVisibility", "public") == "private";
  p["visible"] = visible;
  // The nickname and note are the viewer's own notes about this member, so they are sent even when
  // the profile is hidden.
  auto& cn = db->prepare("SELECT nickname, note FROM contact_notes WHERE owner_id = ? AND contact_id = ?");
  cn.bind(viewer.id, owner.id);
  bool hasNote = cn.step();
  p["nickname"] = hasNote && !cn.isNull(0) ? nlohmann::json(cn.text(0)) : nlohmann::json(nullptr);
  p["note"] = hasNote && !cn.isNull(1) ? nlohmann::json(cn.text(1)) : nlohmann::json(nullptr);
  cn.reset();
  if (visible) {
    auto& st = db->prepare("SELECT bio, job_title, company, avatar_key, created_at FROM users WHERE id = ?");
    st.bind(owner.id);
    st.step();
    p["bio"] = st.isNull(0) ? nlohmann::json(nullptr) : nlohmann::json(st.text(0));
    p["jobTitle"] = st.isNull(1) ? nlohmann::json(nullptr) : nlohmann::json(st.text(1));
    p["company"] = st.isNull(2) ? nlohmann::json(nullptr) : nlohmann::json(st.text(2));
    // avatarUrl is set only when there is an avatar key; otherwise the field is left out rather
    // than null.
    if (!st.isNull(3)) p["avatarUrl"] = ctx.origin() + ctx.app.presigner.mediaPath(st.view(3), "");
    p["joinedAt"] = st.text(4);
    st.reset();
    auto& counts = db->prepare(
        "SELECT (SELECT COUNT(*) FROM feed_posts WHERE author_id = ?1), (SELECT COUNT(*) FROM friendships WHERE "
        "status = 'accepted' AND (requester_id = ?1 OR addressee_id = ?1))");
    counts.bind(owner.id);
    counts.step();
    p["postCount"] = counts.i64(0);
    p["friendCount"] = counts.i64(1);
    counts.reset();
  }
  ctx.send({{"profile", p}});
}

void setContactMeta(Context& ctx) {
  auto f = ctx.fields();
  auto db = ctx.app.db.lease();
  auto other = requirePersonByUid(*db, ctx.param("userId"));
  if (other.id == ctx.me().id) badRequest("Notes are for other people.");
  // Returns three states. An outer nullopt means the field was absent and the stored value is
  // kept. An empty inner value means null or blank after trimming and clears the value. Otherwise
  // it is the trimmed text. For example, {"note":"  "} clears the note and {} keeps it.
  auto read = [&](const char* name, size_t max) -> std::optional<std::optional<std::string>> {
    auto v = f.nullableText(name, max);
    if (!v) return std::nullopt;
    if (!*v || trimJs(**v).empty()) return std::optional<std::string>();
    return std::optional<std::string>(trimJs(**v));
  };
  auto nickname = read("nickname", 100);
  auto note = read("note", 5000);
  // On first insert, absent fields are stored as NULL. On conflict, flags ?6 and ?7 decide per
  // column whether to overwrite, and updated_at changes on every call.
  db->prepare(
        "INSERT INTO contact_notes (owner_id, contact_id, nickname, note, updated_at) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (owner_id, contact_id) DO UPDATE SET nickname = CASE WHEN ?6 THEN ?3 ELSE nickname END, "
        "note = CASE WHEN ?7 THEN ?4 ELSE note END, updated_at = ?5")
      .bind(ctx.me().id, other.id, nickname.value_or(std::nullopt), note.value_or(std::nullopt), nowIso(),
            nickname.has_value(), note.has_value())
      .run();
  // The row is read back so the reply also shows the column this call left untouched.
  auto& st = db->prepare("SELECT nickname, note FROM contact_notes WHERE owner_id = ? AND contact_id = ?");
  st.bind(ctx.me().id, other.id);
  st.step();
  nlohmann::json contact = {{"userId", other.uid},
                            {"nickname", st.isNull(0) ? nlohmann::json(nullptr) : nlohmann::json(st.text(0))},
                            {"note", st.isNull(1) ? nlohmann::json(nullptr) : nlohmann::json(st.text(1))}};
  st.reset();
  ctx.send({{"contact", contact}});
}

// --- referrals and account deletion ---------------------------------------------------------

std::string referralCode(Connection& db, int64_t me) {
  // Returns the member's existing code, or creates one on first use.
  auto& st = db.prepare("SELECT code FROM referral_codes WHERE user_id = ?");
  st.bind(me);
  if (st.step()) {
    auto code = st.text(0);
    st.reset();
    return code;
  }
  // Concurrent first reads: one conditional insert wins, everyone reads the winner's code.
  db.prepare("INSERT OR IGNORE INTO referral_codes (user_id, code, created_at) VALUES (?, ?, ?)")
      .bind(me, randomToken(8), nowIso())
      .run();
  // Re-reading after the insert returns whichever code was stored, whether this call's insert or a
  // concurrent one won. No row at this point is an internal error.
  st.bind(me);
  if (!st.step()) throw std::runtime_error("referral code vanished");
  auto code = st.text(0);
  st.reset();
  return code;
}

nlohmann::json referralInfo(Context& ctx, Connection& db) {
  auto me = ctx.me().id;
  auto code = referralCode(db, me);
  // The first value is how many members this member referred. The second is the code of whoever
  // referred this member, or null when none did.
  auto& st = db.prepare(
      "SELECT (SELECT COUNT(*) FROM referrals WHERE referrer_id = ?1), (SELECT c.code FROM referrals r JOIN "
      "referral_codes c ON c.user_id = r.referrer_id WHERE r.referred_id = ?1)");
  st.bind(me);
  st.step();
  nlohmann::json out = {{"code", code},
                        {"url", ctx.origin() + "/?ref=" + code},
                        {"count", st.i64(0)},
                        {"appliedCode", st.isNull(1) ? nlohmann::json(nullptr) : nlohmann::json(st.text(1))}};
  st.reset();
  return out;
}

}  // namespace

void registerPeopleRoutes(Router& r) {
  r.get("/api/friends", listFriends);
  r.post("/api/friends", requestFriend);
  r.post("/api/friends/{id}", acceptFriend);
  r.del("/api/friends/{id}", removeFriend);
  r.get("/api/users/{username}", profile);
  r.patch("/api/contacts/{userId}", setContactMeta);

  r.get("/api/referrals", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    ctx.send({{"referral", referralInfo(ctx, *db)}});
  });
  r.post("/api/referrals", [](Context& ctx) {
    auto f = ctx.fields();
    // Lookup uses the trimmed, lowercased form of the entered code.
    auto code = lowerAscii(trimJs(f.requireText("code", 40)));
    auto db = ctx.app.db.lease();
    // The checks and the insert share one transaction. A member can't use their own code and can
    // be referred only once; a second attempt gets 409.
    Transaction tx(*db);
    auto referrer = db->queryOne<int64_t>("SELECT user_id FROM referral_codes WHERE code = ?", code);
    if (!referrer) throw HttpError(404, "That referral code doesn’t exist.");
    if (*referrer == ctx.me().id) badRequest("You can’t use your own referral code.");
    bool already = db->exists("SELECT 1 FROM referrals WHERE referred_id = ?", ctx.me().id);
    if (already) throw HttpError(409, "You’ve already used a referral code.");
    db->prepare("INSERT INTO referrals (referred_id, referrer_id, created_at) VALUES (?, ?, ?)")
        .bind(ctx.me().id, *referrer, nowIso())
        .run();
    tx.commit();
    // The reply carries fresh referral info, so appliedCode now shows the code just used.
    ctx.send({{"ok", true}, {"referral", referralInfo(ctx, *db)}});
  });
  // Recorded for the service's team; asking again keeps the first request and its time.
  r.post("/api/account/delete-request", [](Context& ctx) {
    auto f = ctx.fields();
    // A missing field and an explicit null both give no reason, and a blank reason is dropped too.
    auto reason = f.nullableText("reason", 5000).value_or(std::nullopt);
    if (reason && trimJs(*reason).empty()) reason.reset();
    auto db = ctx.app.db.lease();
    db->prepare(
          "INSERT INTO deletion_requests (user_id, reason, requested_at) VALUES (?, ?, ?) ON CONFLICT (user_id) DO "
          "UPDATE SET reason = COALESCE(excluded.reason, reason)")
        .bind(ctx.me().id, reason ? std::optional(trimJs(*reason)) : std::nullopt, nowIso())
        .run();
    // Reads back the stored time, which on a repeat is the first request's time rather than
    // `nowIso()`.
    auto& st = db->prepare("SELECT requested_at FROM deletion_requests WHERE user_id = ?");
    st.bind(ctx.me().id);
    st.step();
    auto at = st.text(0);
    st.reset();
    ctx.send({{"ok", true}, {"requestedAt", at}});
  });
}

}  // namespace vaelo::server
