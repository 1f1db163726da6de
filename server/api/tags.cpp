// Tags of the member's space: listed and created (a name that exists answers the same tag).
#include "api/tags.hpp"
#include "api/routes.hpp"
#include "domain/filter.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

#include <algorithm>

namespace vaelo::server {

namespace {

// Builds the tag JSON from a row of uid, name, color and category, in that order. A NULL color
// leaves the key out rather than sending null.
nlohmann::json tagJson(const Statement& st) {
  nlohmann::json tag = {{"id", st.text(0)}, {"name", st.text(1)}, {"category", st.text(3)}};
  if (!st.isNull(2)) tag["color"] = st.text(2);
  return tag;
}

}  // namespace

void registerTagRoutes(Router& r) {
  // Lists the tags of the caller's scope, oldest first by row id.
  r.get("/api/tags", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto db = ctx.app.db.lease();
    auto& st = db->prepare("SELECT uid, name, color, category FROM tags WHERE " VAELO_SCOPE_SQL " ORDER BY id");
    st.bind(scope);
    auto tags = nlohmann::json::array();
    while (st.step()) tags.push_back(tagJson(st));
    ctx.send({{"tags", tags}});
  });
  // Creating is idempotent by name: within the scope and category, an existing tag whose name
  // matches ignoring case is answered instead of making a new one. A missing or blank category
  // becomes "custom".
  r.post("/api/tags", [](Context& ctx) {
    auto scope = scopeOf(ctx);
    auto f = ctx.createFields();
    auto name = trimJs(f.requireText("name", 100));
    if (name.empty()) badRequest("A tag needs a name.");
    auto category = trimJs(f.text("category", 40).value_or("custom"));
    if (category.empty()) category = "custom";
    auto color = f.nullableText("color", 64);
    auto db = ctx.app.db.lease();
    // The lookup and the insert run in one transaction. When a match is found nothing has been
    // written, and the transaction is left uncommitted.
    Transaction tx(*db);
    auto lowered = jsLowerCase(name);
    auto& same = db->prepare("SELECT uid, name, color, category FROM tags WHERE " VAELO_SCOPE_SQL
                             " AND category = ?");
    same.bind(scope, category);
    while (same.step()) {
      // Both sides go through jsLowerCase, so "Rock" and "rock" name the same tag. The first match
      // in row order is the one answered.
      if (jsLowerCase(same.view(1)) == lowered) {
        auto tag = tagJson(same);
        same.reset();
        return ctx.send({{"tag", tag}});
      }
    }
    auto uid = newId("tag");
    db->prepare("INSERT INTO tags (uid, owner_id, workspace_id, name, color, category, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(uid, scope.memberId, scope.workspaceId, name, color ? *color : std::nullopt, category, nowIso())
        .run();
    tx.commit();
    nlohmann::json tag = {{"id", uid}, {"name", name}, {"category", category}};
    // The color is set only when the field held text. A null or missing color leaves the key out,
    // as tagJson does.
    if (color && *color) tag["color"] = **color;
    ctx.send({{"tag", tag}});
  }, {.idempotent = true});
}

}  // namespace vaelo::server
