// Team workspaces. A workspace has one owner (its creator), admins and members. Every member
// works on the workspace's library through the x-vaelo-workspace header (see scopeOf);
// the owner and admins also rename it and manage its people; only the owner deletes it.
#include "api/routes.hpp"
#include "domain/people.hpp"
#include "domain/notifications.hpp"
#include "api/usernames.hpp"
#include "http/error.hpp"
#include "util/util.hpp"

namespace vaelo::server {

namespace {

// The workspace a caller belongs to, as found by requireMembership: id is the internal row key,
// uid the public id sent by clients, and role the caller's own role in it.
struct WorkspaceRow {
  int64_t id = 0;
  std::string uid;
  std::string role;  // the caller's
};

// Because the join is on the caller's own membership row, a workspace that exists but that the
// caller isn't in gives the same 404 as one that doesn't exist, so a non-member can't tell the two
// apart.
WorkspaceRow requireMembership(Connection& db, const std::string& uid, int64_t memberId) {
  auto& st = db.prepare(
      "SELECT w.id, m.role FROM workspaces w JOIN workspace_members m ON m.workspace_id = w.id AND m.user_id = ? "
      "WHERE w.uid = ?");
  st.bind(memberId, uid);
  if (!st.step()) throw HttpError(404, "Workspace not found.");
  // Both columns are read into the row before reset is called on the statement.
  WorkspaceRow row{st.i64(0), uid, st.text(1)};
  st.reset();
  return row;
}

void requireManager(const WorkspaceRow& w) {
  if (w.role != "owner" && w.role != "admin")
    throw HttpError(403, "Only the workspace’s owner and admins can do that.");
}

// A missing role defaults to "member". "owner" is rejected like any other value, so this path can
// never hand out ownership; the only owner row is the one written when the workspace is created.
std::string checkedRole(const std::optional<std::string>& role) {
  auto r = role.value_or("member");
  if (r != "admin" && r != "member") badRequest("“role” must be “admin” or “member”.");
  return r;
}

// Builds the workspace as the viewer sees it. "role" is set only when the viewer appears among the
// members, so a non-member's copy has no "role" key. Members come owner first, then admins, then
// members, each group ordered by when they were added and then by user id.
nlohmann::json workspaceJson(Connection& db, int64_t id, int64_t viewerId) {
  auto& st = db.prepare("SELECT uid, name, owner_id, created_at FROM workspaces WHERE id = ?");
  st.bind(id);
  if (!st.step()) throw HttpError(404, "Workspace not found.");
  nlohmann::json w = {{"id", st.text(0)}, {"name", st.text(1)}, {"createdAt", st.text(3)}};
  auto ownerId = st.i64(2);
  st.reset();
  auto members = nlohmann::json::array();
  auto& ms = db.prepare(
      "SELECT u.uid, u.username, u.display_name, u.avatar_color, m.role, m.added_at, u.id FROM workspace_members m "
      "JOIN users u ON u.id = m.user_id WHERE m.workspace_id = ? "
      "ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 ELSE 2 END, m.added_at, u.id");
  ms.bind(id);
  while (ms.step()) {
    // "id" and "userId" both carry the member's public uid.
    members.push_back({{"id", ms.text(0)},
                       {"userId", ms.text(0)},
                       {"username", ms.isNull(1) ? nlohmann::json(nullptr) : nlohmann::json(ms.text(1))},
                       {"displayName", ms.text(2)},
                       {"avatarColor", ms.isNull(3) ? nlohmann::json(nullptr) : nlohmann::json(ms.text(3))},
                       {"role", ms.text(4)},
                       {"addedAt", ms.text(5)}});
    // The viewer's own role is taken from the member rows, not from a separate query.
    if (ms.i64(6) == viewerId) w["role"] = ms.text(4);
  }
  w["members"] = std::move(members);
  w["memberCount"] = w["members"].size();
  w["isOwner"] = ownerId == viewerId;
  return w;
}

// The name is limited by requireText to 100 characters and then trimmed, so a name made only of
// spaces fails here with a 400.
std::string checkedName(Fields& f) {
  auto name = trimJs(f.requireText("name", 100));
  if (name.empty()) badRequest("A workspace needs a name.");
  return name;
}

// The caller must already have checked that who isn't a member. The workspace name is read after
// the insert so the notification can quote it; the sender is shown as "@username" when they have
// one, otherwise by display name.
void addMember(Connection& db, const WorkspaceRow& w, const Person& who, const std::string& role, const Member& by) {
  db.prepare("INSERT INTO workspace_members (workspace_id, user_id, role, added_at) VALUES (?, ?, ?, ?)")
      .bind(w.id, who.id, role, nowIso())
      .run();
  auto& st = db.prepare("SELECT name FROM workspaces WHERE id = ?");
  st.bind(w.id);
  st.step();
  auto name = st.text(0);
  st.reset();
  notify(db, who.id,
         {"workspace", (by.username ? "@" + *by.username : by.displayName) + " added you to “" + name + "”",
          "Switch to it from the account menu.", std::nullopt, std::nullopt});
}

}  // namespace

void registerWorkspaceRoutes(Router& r) {
  r.get("/api/workspaces", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    // Lists every workspace the caller belongs to, ordered by name without regard to case, with
    // ties broken by id.
    auto& st = db->prepare(
        "SELECT w.id FROM workspaces w JOIN workspace_members m ON m.workspace_id = w.id WHERE m.user_id = ? "
        "ORDER BY w.name COLLATE NOCASE, w.id");
    st.bind(ctx.me().id);
    std::vector<int64_t> ids;
    while (st.step()) ids.push_back(st.i64(0));
    auto list = nlohmann::json::array();
    for (auto id : ids) list.push_back(workspaceJson(*db, id, ctx.me().id));
    ctx.send({{"workspaces", list}});
  });
  r.get("/api/workspaces/{id}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto w = requireMembership(*db, ctx.param("id"), ctx.me().id);
    ctx.send({{"workspace", workspaceJson(*db, w.id, ctx.me().id)}});
  });
  r.post("/api/workspaces", [](Context& ctx) {
    auto f = ctx.fields();
    auto name = checkedName(f);
    auto db = ctx.app.db.lease();
    // The workspace row and its owner's membership row are written in one transaction, so a
    // workspace never exists without its owner as a member.
    Transaction tx(*db);
    auto uid = newId("wsp");
    auto now = nowIso();
    db->prepare("INSERT INTO workspaces (uid, name, owner_id, created_at) VALUES (?, ?, ?, ?)")
        .bind(uid, name, ctx.me().id, now)
        .run();
    // lastInsertRowId is the new workspace's internal id, which the membership row and the
    // response need.
    auto id = db->lastInsertRowId();
    db->prepare("INSERT INTO workspace_members (workspace_id, user_id, role, added_at) VALUES (?, ?, 'owner', ?)")
        .bind(id, ctx.me().id, now)
        .run();
    tx.commit();
    ctx.send({{"workspace", workspaceJson(*db, id, ctx.me().id)}});
  });
  r.patch("/api/workspaces/{id}", [](Context& ctx) {
    auto f = ctx.fields();
    auto db = ctx.app.db.lease();
    auto w = requireMembership(*db, ctx.param("id"), ctx.me().id);
    requireManager(w);
    // "name" is optional; a PATCH without it changes nothing and returns the workspace as it is.
    if (f.has("name")) db->prepare("UPDATE workspaces SET name = ? WHERE id = ?").bind(checkedName(f), w.id).run();
    ctx.send({{"workspace", workspaceJson(*db, w.id, ctx.me().id)}});
  });
  r.del("/api/workspaces/{id}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto w = requireMembership(*db, ctx.param("id"), ctx.me().id);
    // Admins pass requireManager elsewhere but not this check; only the "owner" role deletes.
    if (w.role != "owner") throw HttpError(403, "Only the workspace’s owner can delete it.");
    Transaction tx(*db);
    // Nothing made in the workspace is lost: every row goes back to the personal space of
    // the member who made it.
    for (const char* sql : {"UPDATE tracks SET workspace_id = NULL WHERE workspace_id = ?",
                            "UPDATE tags SET workspace_id = NULL WHERE workspace_id = ?",
                            "UPDATE vaelos SET workspace_id = NULL WHERE workspace_id = ?",
                            "UPDATE shares SET workspace_id = NULL WHERE workspace_id = ?",
                            "UPDATE artists SET workspace_id = NULL WHERE workspace_id = ?",
                            "UPDATE videos SET workspace_id = NULL WHERE workspace_id = ?",
                            "UPDATE inboxes SET workspace_id = NULL WHERE workspace_id = ?"})
      db->prepare(sql).bind(w.uid).run();
    db->prepare("DELETE FROM workspaces WHERE id = ?").bind(w.id).run();
    tx.commit();
    ctx.ok();
  });
  r.post("/api/workspaces/{id}/members", [](Context& ctx) {
    auto f = ctx.fields();
    auto db = ctx.app.db.lease();
    // The caller's rights, the duplicate check and the insert all run in one transaction, so a
    // second request adding the same person gets the 409 instead of a second membership row.
    Transaction tx(*db);
    auto w = requireMembership(*db, ctx.param("id"), ctx.me().id);
    requireManager(w);
    // The username is looked up first, so an unknown name fails before the role is checked.
    auto who = requirePersonByUsername(*db, f.requireText("username", 100));
    auto role = checkedRole(f.text("role", 20));
    if (workspaceRole(*db, w.uid, who.id)) throw HttpError(409, who.handle() + " is already in this workspace.");
    addMember(*db, w, who, role, ctx.me());
    tx.commit();
    ctx.send({{"workspace", workspaceJson(*db, w.id, ctx.me().id)}});
  });
  // Unlike adding a member, changing a role requires "role" in the body; the owner's row is
  // refused, so only admins and members move between those two roles.
  r.patch("/api/workspaces/{id}/members/{userId}", [](Context& ctx) {
    auto f = ctx.fields();
    auto db = ctx.app.db.lease();
    auto w = requireMembership(*db, ctx.param("id"), ctx.me().id);
    requireManager(w);
    auto who = requirePersonByUid(*db, ctx.param("userId"));
    auto current = workspaceRole(*db, w.uid, who.id);
    if (!current) throw HttpError(404, "That member is not in this workspace.");
    if (*current == "owner") throw HttpError(403, "The owner’s role can’t be changed.");
    auto role = checkedRole(f.requireText("role", 20));
    db->prepare("UPDATE workspace_members SET role = ? WHERE workspace_id = ? AND user_id = ?")
        .bind(role, w.id, who.id)
        .run();
    ctx.send({{"workspace", workspaceJson(*db, w.id, ctx.me().id)}});
  });
  r.del("/api/workspaces/{id}/members/{userId}", [](Context& ctx) {
    auto db = ctx.app.db.lease();
    auto w = requireMembership(*db, ctx.param("id"), ctx.me().id);
    // The caller's own membership is checked first, so a non-member gets 404 even when trying to
    // remove someone else.
    auto who = requirePersonByUid(*db, ctx.param("userId"));
    auto current = workspaceRole(*db, w.uid, who.id);
    if (!current) throw HttpError(404, "That member is not in this workspace.");
    if (*current == "owner") throw HttpError(403, "The owner can’t leave; delete the workspace instead.");
    if (who.id != ctx.me().id) requireManager(w);  // anyone may leave; only managers remove others
    db->prepare("DELETE FROM workspace_members WHERE workspace_id = ? AND user_id = ?").bind(w.id, who.id).run();
    // Someone who has left is no longer a member, so they get a plain ok instead of the workspace.
    if (who.id == ctx.me().id) return ctx.ok();
    ctx.send({{"workspace", workspaceJson(*db, w.id, ctx.me().id)}});
  });
}

}  // namespace vaelo::server
