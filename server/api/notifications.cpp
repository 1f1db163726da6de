// The member's notifications, newest first. They are made by the events themselves (shares,
// plays, saves, messages, friend requests, submissions); here they are only read and marked.
#include "api/routes.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {
// The list returns at most this many rows. Ordered by id descending, these are the most recently
// inserted notifications; older ones are never listed, but they still count in /unread until
// marked read.
constexpr int kListLimit = 100;
}

void registerNotificationRoutes(Router& r) {
  r.get("/api/notifications", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto& st = db->prepare(
        "SELECT uid, type, title, body, track_uid, vaelo_uid, read_at, created_at, share_slug, at_seconds FROM "
        "notifications WHERE user_id = ? "
        "ORDER BY id DESC LIMIT ?");
    st.bind(ctx.me().id, kListLimit);
    auto list = nlohmann::json::array();
    // Turns a nullable text column into JSON null or a string, so absent optional fields reach the
    // client as null, not "". Column 9, at_seconds, is numeric, so it is handled inline with
    // real() instead.
    auto opt = [&](int col) { return st.isNull(col) ? nlohmann::json(nullptr) : nlohmann::json(st.text(col)); };
    while (st.step())
      list.push_back({{"id", st.text(0)}, {"type", st.text(1)}, {"title", st.text(2)}, {"body", opt(3)},
                      {"trackId", opt(4)}, {"vaeloId", opt(5)}, {"readAt", opt(6)}, {"createdAt", st.text(7)},
                      {"shareSlug", opt(8)},
                      {"atSeconds", st.isNull(9) ? nlohmann::json(nullptr) : nlohmann::json(st.real(9))}});
    ctx.send({{"notifications", list}});
  });
  r.get("/api/notifications/unread", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto& st = db->prepare("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND read_at IS NULL");
    st.bind(ctx.me().id);
    // COUNT(*) always yields exactly one row, so the result of step() is not checked.
    st.step();
    auto count = st.i64(0);
    st.reset();
    ctx.send({{"count", count}});
  });
  // Marks all of them read, or only those listed in `ids`.
  r.post("/api/notifications", [](Context& ctx) {
    auto f = ctx.fields();
    // An absent `ids` field leaves the optional empty, which takes the mark-everything branch
    // below.
    auto ids = f.textList("ids", 1000, 100);
    auto db = ctx.app.db.lease();
    auto now = nowIso();
    if (!ids) {
      // The read_at IS NULL condition keeps the first read time of notifications that were already
      // read.
      db->prepare("UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL").bind(now, ctx.me().id).run();
    } else {
      // All the per-id updates share one `now` and commit together. An id that belongs to another
      // member, is already read, or doesn't exist matches no row and is passed over without an
      // error.
      Transaction tx(*db);
      for (const auto& id : *ids)
        db->prepare("UPDATE notifications SET read_at = ? WHERE user_id = ? AND uid = ? AND read_at IS NULL")
            .bind(now, ctx.me().id, id)
            .run();
      tx.commit();
    }
    ctx.ok();
  });
}

}  // namespace vaelo::server
