// Connection keys: listed without their secrets, created with the secret shown once, revoked.
#include "api/members.hpp"
#include "api/routes.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

// Every route is limited to the signed-in member's own keys, and listing shows only a preview,
// never the secret.
void registerKeyRoutes(Router& r) {
  r.get("/api/keys", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto& st = db->prepare(
        "SELECT uid, name, preview, created_at, last_used_at, id FROM api_keys WHERE user_id = ? AND revoked_at IS NULL "
        "ORDER BY id DESC");
    st.bind(ctx.me().id);
    auto keys = nlohmann::json::array();
    while (st.step()) {
      // "current" marks the key this very request was made with.
      keys.push_back({{"id", st.text(0)},
                      {"name", st.text(1)},
                      {"preview", st.text(2)},
                      {"createdAt", st.text(3)},
                      {"lastUsedAt", st.isNull(4) ? nlohmann::json(nullptr) : nlohmann::json(st.text(4))},
                      {"current", st.i64(5) == ctx.me().keyId}});
    }
    ctx.send({{"keys", keys}});
  });
  r.post("/api/keys", [](Context& ctx) {
    auto f = ctx.fields();
    // A missing or blank name falls back to "Connection key".
    auto name = trimJs(f.text("name", 100).value_or(""));
    if (name.empty()) name = "Connection key";
    auto db = ctx.app.db.lease();
    auto key = mintKey(*db, ctx.me().id, name);
    // The secret appears only in this answer and cannot be fetched later.
    ctx.send({{"key", {{"id", key.id}, {"name", name}, {"createdAt", nowIso()}}}, {"secret", key.secret}});
  });
  r.del("/api/keys/{id}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    db->prepare("UPDATE api_keys SET revoked_at = ? WHERE uid = ? AND user_id = ? AND revoked_at IS NULL")
        .bind(nowIso(), ctx.param("id"), ctx.me().id)
        .run();
    // An unknown uid, another member's key and an already revoked key all leave zero changed rows
    // and answer 404.
    if (db->changes() == 0) throw HttpError(404, "Key not found.");
    ctx.ok();
  });
}

}  // namespace vaelo::server
