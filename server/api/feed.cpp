// The feed: members post vaelos to their profile (each post carries a stream-only link so
// readers can listen), like, comment on and repost posts. A post is seen by whoever may see
// its author's profile.
#include "api/routes.hpp"
#include "api/shares.hpp"
#include "domain/people.hpp"
#include "domain/vaelos.hpp"
#include "api/usernames.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

// A member always sees their own profile; any other profile is visible unless its
// profileVisibility setting is exactly "private" (a missing setting reads as "public"), and a
// private profile is visible only to the author's friends.
bool mayView(Connection& db, int64_t viewer, const Person& author) {
  if (viewer == author.id || author.setting("profileVisibility", "public") != "private") return true;
  return areFriends(db, viewer, author.id);
}

// The bare row of a feed post; repostOf holds the row id of the reposted post for a repost and
// stays empty for an original post.
struct Post {
  int64_t id = 0;
  std::string uid;
  int64_t authorId = 0;
  std::optional<int64_t> repostOf;
};

// The post with that uid, when the member may see it; reposts resolve to what they repost.
Post requirePost(Connection& db, std::string_view uid, int64_t viewer) {
  // A missing post and one the viewer may not see both give the same 404, so the answer never
  // tells them apart; visibility is judged on this row's author, and callers follow repostOf
  // themselves.
  auto& st = db.prepare("SELECT id, uid, author_id, repost_of FROM feed_posts WHERE uid = ?");
  st.bind(uid);
  if (!st.step()) throw HttpError(404, "Post not found.");
  Post p{st.i64(0), st.text(1), st.i64(2), st.optI64(3)};
  // Values are copied out and the statement reset before requirePerson runs its own queries on the
  // same connection.
  st.reset();
  if (!mayView(db, viewer, requirePerson(db, p.authorId))) throw HttpError(404, "Post not found.");
  return p;
}

// Builds one post's JSON, or null when the row is gone; a repost gets only its author, time and
// the nested original, while an original also gets its vaelo link, counts and every comment.
nlohmann::json postJson(Context& ctx, Connection& db, int64_t postId, int64_t viewer) {
  auto& st = db.prepare(
      "SELECT p.uid, p.author_id, p.caption, p.created_at, p.repost_of, p.share_id FROM feed_posts p WHERE p.id = ?");
  st.bind(postId);
  if (!st.step()) return nullptr;
  auto uid = st.text(0);
  auto author = st.i64(1);
  auto caption = st.optText(2);
  auto created = st.text(3);
  auto repostOf = st.optI64(4);
  auto shareId = st.optI64(5);
  // Columns are copied to locals and the statement reset first, because the recursive call and the
  // later queries reuse the connection.
  st.reset();
  nlohmann::json post = {{"id", uid}, {"author", personJson(requirePerson(db, author))}, {"createdAt", created}};
  // Reposts always point at an original (the repost route resolves repostOf), so this recursion
  // goes one level deep.
  if (repostOf) {
    post["repostOf"] = postJson(ctx, db, *repostOf, viewer);
    post["caption"] = nullptr;
    return post;
  }
  post["caption"] = caption ? nlohmann::json(*caption) : nlohmann::json(nullptr);
  nlohmann::json vaelo = nullptr;
  // The LEFT JOIN leaves v.id (column 6) null when the shared vaelo no longer exists, and the post
  // then shows no vaelo.
  if (shareId) {
    auto& s = db.prepare(
        "SELECT s.slug, s.revoked_at, v.uid, v.name, v.cover, v.artwork_key, v.id FROM shares s LEFT JOIN vaelos v ON "
        "v.uid = s.target_uid WHERE s.id = ?");
    s.bind(*shareId);
    if (s.step() && !s.isNull(6)) {
      // parse with exceptions off turns malformed stored cover JSON into a discarded value instead
      // of throwing.
      vaelo = {{"id", s.text(2)}, {"name", s.text(3)}, {"cover", nlohmann::json::parse(s.view(4), nullptr, false)}};
      if (!s.isNull(5)) vaelo["artworkUrl"] = mediaUrl(ctx.app, ctx.origin(), s.view(5));
      // A revoked share still shows name, cover and track count, but no slug or link.
      bool live = s.isNull(1);
      auto slug = s.text(0);
      auto row = s.i64(6);
      // Reset before vaeloTrackRows, which queries the same connection.
      s.reset();
      vaelo["trackCount"] = vaeloTrackRows(db, row).size();
      if (live) {
        vaelo["slug"] = slug;
        vaelo["url"] = ctx.origin() + "/s/" + slug;
      }
    } else {
      s.reset();
    }
  }
  post["vaelo"] = vaelo;
  // One statement gives four counts: likes on the post, the viewer's like, reposts of it and the
  // viewer's repost; ?1 and ?2 are each bound once and used twice.
  auto& c = db.prepare(
      "SELECT (SELECT COUNT(*) FROM feed_likes WHERE post_id = ?1), (SELECT COUNT(*) FROM feed_likes WHERE post_id = ?1 "
      "AND user_id = ?2), (SELECT COUNT(*) FROM feed_posts WHERE repost_of = ?1), (SELECT COUNT(*) FROM feed_posts "
      "WHERE repost_of = ?1 AND author_id = ?2)");
  c.bind(postId, viewer);
  c.step();
  post["likeCount"] = c.i64(0);
  post["liked"] = c.i64(1) > 0;
  post["repostCount"] = c.i64(2);
  post["reposted"] = c.i64(3) > 0;
  c.reset();
  auto comments = nlohmann::json::array();
  auto& cm = db.prepare("SELECT uid, author_id, body, created_at FROM feed_comments WHERE post_id = ? ORDER BY id");
  cm.bind(postId);
  // Comment rows are gathered first so requirePerson's queries don't run while cm is still
  // stepping.
  std::vector<std::tuple<std::string, int64_t, std::string, std::string>> rows;
  while (cm.step()) rows.emplace_back(cm.text(0), cm.i64(1), cm.text(2), cm.text(3));
  for (auto& [cuid, who, body, at] : rows)
    comments.push_back({{"id", cuid}, {"author", personJson(requirePerson(db, who))}, {"body", body}, {"createdAt", at},
                        {"mine", who == viewer}});
  post["comments"] = std::move(comments);
  // Comments are not paged, so the count equals the embedded list's length.
  post["commentCount"] = post["comments"].size();
  post["mine"] = author == viewer;
  return post;
}

}  // namespace

// Every route reads the member from ctx.me(), and most resolve posts through requirePost so that
// visibility rules apply alike.
void registerFeedRoutes(Router& r) {
  r.get("/api/users/{username}/feed", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto author = requirePersonByUsername(*db, ctx.param("username"));
    // The whole profile feed answers 403 when private, whereas a single hidden post answers 404.
    if (!mayView(*db, ctx.me().id, author)) throw HttpError(403, "This profile is private.");
    // Newest first by row id, capped at 100 posts with no paging.
    auto& st = db->prepare("SELECT id FROM feed_posts WHERE author_id = ? ORDER BY id DESC LIMIT 100");
    st.bind(author.id);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(st.i64(0));
    auto posts = nlohmann::json::array();
    for (auto id : ids) posts.push_back(postJson(ctx, *db, id, ctx.me().id));
    ctx.send({{"posts", posts}});
  });
  r.post("/api/feed", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto f = ctx.fields();
    auto vaeloUid = f.requireText("vaeloId", 100);
    std::optional<std::string> caption;
    // An absent, null or whitespace-only caption becomes no caption; otherwise it is stored
    // trimmed.
    if (auto c = f.nullableText("caption", 2000).value_or(std::nullopt); c && !trimJs(*c).empty()) caption = trimJs(*c);
    auto db = ctx.app.db.lease();
    // The vaelo must be reachable in the member's scope before any row is written.
    requireVaelo(*db, scope, vaeloUid);
    // The share and the post are written in one transaction, so a failed post insert leaves no
    // share behind.
    Transaction tx(*db);
    NewShare share;
    share.kind = "post";
    share.ownerId = ctx.me().id;
    share.workspaceId = scope.workspaceId;
    share.targetType = "vaelo";
    share.targetUid = vaeloUid;
    // The share grants streaming only, so readers of the post can listen but the link gives
    // nothing more.
    share.permission = "stream";
    auto shareId = insertShare(*db, share).first;
    db->prepare("INSERT INTO feed_posts (uid, author_id, share_id, caption, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(newId("pst"), ctx.me().id, shareId, caption, nowIso())
        .run();
    auto id = db->lastInsertRowId();
    tx.commit();
    ctx.send({{"post", postJson(ctx, *db, id, ctx.me().id)}});
  });
  r.del("/api/feed/{id}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto post = requirePost(*db, ctx.param("id"), ctx.me().id);
    if (post.authorId != ctx.me().id) throw HttpError(403, "Only its author can delete a post.");
    Transaction tx(*db);
    // Revokes the post's share link before the row goes, since the subquery finds the share
    // through the post; COALESCE keeps an earlier revocation time.
    db->prepare("UPDATE shares SET revoked_at = COALESCE(revoked_at, ?) WHERE id = (SELECT share_id FROM feed_posts WHERE id = ?)")
        .bind(nowIso(), post.id)
        .run();
    db->prepare("DELETE FROM feed_posts WHERE id = ?").bind(post.id).run();
    tx.commit();
    ctx.ok();
  });
  // Liking a repost likes its original, and the answer is the original post; INSERT OR IGNORE
  // skips a row the table's constraints refuse, so a repeated like does not fail.
  auto like = [](Context& ctx, bool on) {
    auto db = ctx.app.db.lease();
    auto post = requirePost(*db, ctx.param("id"), ctx.me().id);
    auto target = post.repostOf.value_or(post.id);
    if (on)
      db->prepare("INSERT OR IGNORE INTO feed_likes (post_id, user_id, created_at) VALUES (?, ?, ?)")
          .bind(target, ctx.me().id, nowIso())
          .run();
    else
      db->prepare("DELETE FROM feed_likes WHERE post_id = ? AND user_id = ?").bind(target, ctx.me().id).run();
    ctx.send({{"post", postJson(ctx, *db, target, ctx.me().id)}});
  };
  r.post("/api/feed/{id}/like", [like](Context& ctx) { like(ctx, true); });
  r.del("/api/feed/{id}/like", [like](Context& ctx) { like(ctx, false); });
  r.post("/api/feed/{id}/comments", [](Context& ctx) {
    auto f = ctx.fields();
    // Trimmed before the emptiness check, so a body of only spaces is refused.
    auto body = trimJs(f.requireText("body", 2000));
    if (body.empty()) badRequest("A comment can’t be empty.");
    auto db = ctx.app.db.lease();
    auto post = requirePost(*db, ctx.param("id"), ctx.me().id);
    // A comment on a repost is stored on the original post.
    auto target = post.repostOf.value_or(post.id);
    auto uid = newId("fcm");
    auto now = nowIso();
    db->prepare("INSERT INTO feed_comments (uid, post_id, author_id, body, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(uid, target, ctx.me().id, body, now)
        .run();
    // The answer is built from the values just inserted rather than reread.
    ctx.send({{"comment", {{"id", uid},
                           {"author", personJson(requirePerson(*db, ctx.me().id))},
                           {"body", body},
                           {"createdAt", now},
                           {"mine", true}}}});
  });
  r.post("/api/feed/{id}/repost", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto post = requirePost(*db, ctx.param("id"), ctx.me().id);
    // Reposting a repost reposts its original, keeping every repost one level deep.
    auto original = post.repostOf.value_or(post.id);
    auto& owner = db->prepare("SELECT author_id FROM feed_posts WHERE id = ?");
    owner.bind(original);
    owner.step();
    bool own = owner.i64(0) == ctx.me().id;
    owner.reset();
    // Own posts, including reposts of one's own original, cannot be reposted.
    if (own) badRequest("You can’t repost your own post.");
    // Reposting twice keeps the one repost.
    db->prepare("INSERT OR IGNORE INTO feed_posts (uid, author_id, repost_of, created_at) VALUES (?, ?, ?, ?)")
        .bind(newId("pst"), ctx.me().id, original, nowIso())
        .run();
    // The id is looked up again because when the insert is ignored lastInsertRowId would not name
    // the existing repost.
    auto& st = db->prepare("SELECT id FROM feed_posts WHERE author_id = ? AND repost_of = ?");
    st.bind(ctx.me().id, original);
    st.step();
    auto id = st.i64(0);
    st.reset();
    ctx.send({{"post", postJson(ctx, *db, id, ctx.me().id)}});
  });
}

}  // namespace vaelo::server
