// Every route of the server is registered from here, one call per resource family.
//
// Adding a family:
//   1. Write api/<family>.cpp with `void register<Family>Routes(Router& r)` and declare it in
//      api/routes.hpp. Register handlers with r.get/post/put/patch/del("/api/things/{id}", …);
//      `{name}` captures a segment (ctx.param("name")), a last `{*name}` the rest of the path.
//   2. A handler takes `Context& ctx`: ctx.me() is the member (routes need a key unless
//      RouteOptions{.auth = false}); ctx.fields() reads the JSON body with typed getters;
//      multipart routes pass RouteOptions{.multipart = true} and read ctx.form().
//      Answer with ctx.send({{"thing", …}}) — always wrapped in the named field — and refuse
//      by throwing HttpError(status, "text") (see http/error.hpp). Rules and SQL beyond a
//      query go in domain/<family>, which refuses with domain::Error (domain/error.hpp).
//   3. Database work: `auto db = ctx.app.db.lease();` then db->prepare("… ? …").bind(…);
//      writes inside `Transaction tx(*db); … tx.commit();`. New tables go in a new numbered
//      migration list (store/migrations.hpp explains the numbering) joined in allMigrations().
//   4. Library rows carry owner_id and workspace_id; find them through the access helpers in
//      api/access.hpp, or bind the request's Scope where VAELO_SCOPE_SQL stands
//      (store/scope.hpp), so a member never sees another member's rows (404, never a leak).
//   5. Add the register call below.
#include "api/routes.hpp"

namespace vaelo::server {

void registerAllRoutes(Router& router) {
  registerAccountRoutes(router);
  registerKeyRoutes(router);
  registerFeedbackRoutes(router);
  registerTagRoutes(router);
  registerTrackRoutes(router);
  registerUploadRoutes(router);
  registerVersionRoutes(router);
  registerPlayRoutes(router);
  registerCommentRoutes(router);
  registerVaeloRoutes(router);
  registerMediaRoutes(router);
  registerPageRoutes(router);
  registerWorkspaceRoutes(router);
  registerShareRoutes(router);
  registerShareViewRoutes(router);
  registerSharePageRoutes(router);
  registerMessageRoutes(router);
  registerNotificationRoutes(router);
  registerCalendarRoutes(router);
  registerCalendarFeedRoutes(router);
  registerLoudnessRoutes(router);
  registerPeopleRoutes(router);
  registerFeedRoutes(router);
  registerArtistRoutes(router);
  registerVideoRoutes(router);
  registerInboxRoutes(router);
}

}  // namespace vaelo::server
