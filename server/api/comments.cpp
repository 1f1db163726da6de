// Comments on a track: text notes and voice notes, optionally anchored to a moment, each
// remembering the version label the track carried when it was left.
#include "api/access.hpp"
#include "api/object_refs.hpp"
#include "api/routes.hpp"
#include "api/shares.hpp"
#include "api/track_json.hpp"
#include "domain/notifications.hpp"
#include "domain/people.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace vaelo::server {

namespace {

// The LEFT JOIN keeps comments whose author row is missing; their author fields come back null.
// Callers append a WHERE clause.
constexpr const char* kCommentSelect =
    "SELECT c.uid, c.body, c.timestamp_seconds, c.version_label, c.voice_key, c.created_at, u.display_name, "
    "u.username, u.avatar_color FROM comments c LEFT JOIN users u ON u.id = c.author_id ";

// Columns are read by position in kCommentSelect order. Every nullable column maps to JSON null.
nlohmann::json commentJson(App& app, const std::string& origin, const Statement& st) {
  nlohmann::json c = {{"id", st.text(0)},
                      {"body", st.text(1)},
                      {"timestampSeconds", st.isNull(2) ? nlohmann::json(nullptr) : nlohmann::json(st.real(2))},
                      {"createdAt", st.text(5)}};
  c["versionLabel"] = st.isNull(3) ? nlohmann::json(nullptr) : nlohmann::json(st.text(3));
  c["voiceUrl"] = st.isNull(4) ? nlohmann::json(nullptr) : nlohmann::json(mediaUrl(app, origin, st.view(4)));
  c["authorName"] = st.isNull(6) ? nlohmann::json(nullptr) : nlohmann::json(st.text(6));
  c["authorUsername"] = st.isNull(7) ? nlohmann::json(nullptr) : nlohmann::json(st.text(7));
  c["authorColor"] = st.isNull(8) ? nlohmann::json(nullptr) : nlohmann::json(st.text(8));
  return c;
}

// The track's row when the member may read and write its comments: a track of their library,
// or one that reaches them through a live share (feedback on what was pitched).
int64_t requireCommentableTrack(Context& ctx, Connection& db) {
  // The member's own library is tried first, then a live share that reaches the track. Either way
  // the track's row id is returned.
  auto scope = scopeOf(ctx);
  const auto& uid = ctx.param("id");
  if (auto id = findTrack(db, scope, uid)) return *id;
  auto row = trackRowByUid(db, uid);
  if (row && shareReachingTrack(db, ctx.me().id, ctx.me().uid, *row, uid)) return *row;
  throw HttpError(404, "Track not found.");
}

// Accepts 0 through 86400 seconds, inclusive. An absent timestamp passes.
std::optional<double> checkedTimestamp(std::optional<double> t) {
  if (t && (*t < 0 || *t > 24 * 3600)) badRequest("“timestampSeconds” must be a moment of the track.");
  return t;
}

// Fractions are dropped. 65.4 becomes "1:05" and 3725.9 becomes "1:02:05"; hours appear only when
// there is at least one.
std::string clockText(double seconds) {
  auto whole = static_cast<int64_t>(std::floor(seconds));
  auto h = whole / 3600, m = (whole % 3600) / 60, s = whole % 60;
  char out[32];
  if (h > 0)
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                  static_cast<long long>(s));
  else
    std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
  return out;
}

// A new comment reaches the track's owner and everyone else who commented on the track,
// never its own author. The owner is led to the track at the comment's moment; the others
// reach the track only through a share, so theirs names the share they can open.
void notifyCommentReaders(Connection& db, int64_t trackRow, int64_t authorId, const std::string& body,
                          std::optional<double> timestamp, bool voice) {
  auto& t = db.prepare("SELECT uid, title, owner_id FROM tracks WHERE id = ?");
  t.bind(trackRow);
  if (!t.step()) return;
  auto trackUid = t.text(0);
  auto title = t.text(1);
  auto ownerId = t.i64(2);
  t.reset();
  auto author = requirePerson(db, authorId);
  // A voice note with no text is announced as "Voice note".
  std::string text = voice && body.empty() ? "Voice note" : body;
  // The limit counts bytes, not characters.
  if (text.size() > 200) {
    // Cut on a character boundary: a continuation byte never starts the ellipsis.
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "…";
  }
  // With a timestamp, the body reads like "1:05 · text".
  NotificationDraft draft{"comment", author.handle() + " commented on “" + title + "”",
                          timestamp ? clockText(*timestamp) + " · " + text : text, trackUid, std::nullopt};
  // The owner's notification carries no share and points at the comment's moment.
  if (ownerId != authorId) notify(db, ownerId, draft, {std::nullopt, timestamp});
  // DISTINCT lists each earlier commenter once, excluding both the author and the owner.
  auto& others = db.prepare(
      "SELECT DISTINCT c.author_id, u.uid FROM comments c JOIN users u ON u.id = c.author_id WHERE c.track_id = ? "
      "AND c.author_id != ? AND c.author_id != ?");
  others.bind(trackRow, authorId, ownerId);
  std::vector<std::pair<int64_t, std::string>> readers;
  while (others.step()) readers.emplace_back(others.i64(0), others.text(1));
  // Readers are collected and the statement is reset before the loop, because notify and
  // shareReachingTrack query the same connection.
  others.reset();
  for (const auto& [id, uid] : readers) {
    auto share = shareReachingTrack(db, id, uid, trackRow, trackUid);
    // A commenter whose share has ended has nothing left to open.
    if (!share) continue;
    notify(db, id, draft, {share->slug, timestamp});
  }
}

void addComment(Context& ctx) {
  auto db = ctx.app.db.lease();
  auto trackId = requireCommentableTrack(ctx, *db);
  std::string body;
  std::optional<double> timestamp;
  std::optional<std::string> voiceKey;
  // A multipart request is always a voice note and must carry a recording; its text is optional. A
  // JSON request must carry text.
  if (ctx.isMultipart()) {
    auto& form = ctx.form();
    if (const auto* b = form.text("body")) body = trimJs(*b);
    if (const auto* t = form.text("timestampSeconds"); t && !t->empty()) {
      try {
        double v = std::stod(*t);
        if (!std::isfinite(v)) throw std::invalid_argument("nan");
        timestamp = v;
      } catch (...) {
        badRequest("“timestampSeconds” must be a number.");
      }
    }
    auto* voice = form.file("voice");
    if (!voice || voice->size == 0) badRequest("A voice note needs its recording in the part “voice”.");
    // 200u << 20 is 209,715,200 bytes, or 200 MiB.
    if (voice->size > (200u << 20)) throw HttpError(413, "The voice note is too large (200 MB at most).");
    auto ext = ObjectStore::extensionOf(voice->filename);
    // An unknown or missing extension is stored as "webm".
    if (ext != "webm" && ext != "ogg" && ext != "m4a" && ext != "mp3" && ext != "wav") ext = "webm";
    voiceKey = ObjectStore::newKey(ctx.me().id, "voice", ext);
    if (!ctx.app.objects.adopt(voice->temp, *voiceKey)) throw HttpError(507, "The server could not store the note.");
    // After adoption the temp path is cleared, so it no longer refers to the upload.
    voice->temp.clear();
  } else {
    auto f = ctx.fields();
    body = trimJs(f.requireText("body", 10000));
    if (body.empty()) badRequest("A comment needs some text.");
    // A null timestampSeconds leaves the comment unanchored.
    if (auto t = f.nullableNumber("timestampSeconds"); t && *t) timestamp = **t;
  }
  // The length check also covers the text of voice notes. An empty body is allowed only on that
  // path.
  checkText("body", body, 10000);
  checkedTimestamp(timestamp);
  auto uid = newId("cmt");
  Transaction tx(*db);
  // INSERT … SELECT copies the track's current version_label into the comment in the same
  // statement.
  db->prepare(
        "INSERT INTO comments (uid, track_id, author_id, body, timestamp_seconds, version_label, voice_key, "
        "created_at) SELECT ?, id, ?, ?, ?, version_label, ?, ? FROM tracks WHERE id = ?")
      .bind(uid, ctx.me().id, body, timestamp, voiceKey, nowIso(), trackId)
      .run();
  // The notifications are written inside the same transaction, so they are committed together with
  // the comment.
  notifyCommentReaders(*db, trackId, ctx.me().id, body, timestamp, voiceKey.has_value());
  tx.commit();
  auto& st = db->prepare(std::string(kCommentSelect) + "WHERE c.uid = ?");
  st.bind(uid);
  st.step();
  auto comment = commentJson(ctx.app, ctx.origin(), st);
  st.reset();
  ctx.send({{"comment", comment}});
}

}  // namespace

void registerCommentRoutes(Router& r) {
  r.get("/api/tracks/{id}/comments", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto trackId = requireCommentableTrack(ctx, *db);
    // Comments are listed oldest first, with the id breaking ties.
    auto& st = db->prepare(std::string(kCommentSelect) + "WHERE c.track_id = ? ORDER BY c.created_at, c.id");
    st.bind(trackId);
    auto list = nlohmann::json::array();
    auto origin = ctx.origin();
    while (st.step()) list.push_back(commentJson(ctx.app, origin, st));
    ctx.send({{"comments", list}});
  });
  // Accepts both JSON and multipart bodies.
  r.post("/api/tracks/{id}/comments", addComment, {.multipart = true, .idempotent = true});
  // The author may delete a comment, and so may the owner of the track it sits on.
  r.del("/api/comments/{id}", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto& st = db->prepare(
        "SELECT c.id, c.author_id, c.voice_key, t.uid FROM comments c JOIN tracks t ON t.id = c.track_id "
        "WHERE c.uid = ?");
    st.bind(ctx.param("id"));
    if (!st.step()) throw HttpError(404, "Comment not found.");
    auto rowId = st.i64(0);
    // A null author_id never counts as the author.
    bool author = !st.isNull(1) && st.i64(1) == ctx.me().id;
    auto voice = st.optText(2);
    auto trackUid = st.text(3);
    st.reset();
    // Anyone who is not the author must have the track in their own scope. Otherwise they get the
    // same 404 as for a missing comment.
    if (!author && !findTrack(*db, scope, trackUid)) throw HttpError(404, "Comment not found.");
    db->prepare("DELETE FROM comments WHERE id = ?").bind(rowId).run();
    // The voice recording is released only after its row is deleted.
    if (voice) releaseObjects(ctx.app, *db, {*voice});
    ctx.ok();
  });
}

}  // namespace vaelo::server
