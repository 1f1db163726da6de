/*
 * Loads members from the users table by id, username or uid into Person values, and answers
 * questions between two members from the friendships, shares and workspace tables. Every lookup
 * builds on one shared SELECT prefix and reads rows through readPerson, so the column order in
 * both must stay in step. The require variants turn a missing row into a not-found error for the
 * caller.
 */
#include "domain/people.hpp"

#include "domain/error.hpp"

namespace vaelo::server {

// A member with username "ana" is shown as "@ana"; a member without one is shown by display name
// alone.
std::string Person::handle() const { return username ? "@" + *username : displayName; }

std::string Person::setting(const char* name, const char* fallback) const {
  auto it = settings.find(name);
  // A missing key and a key holding another type both give the fallback: with settings {"theme":
  // 3}, setting("theme", "dark") returns "dark".
  if (it == settings.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool Person::flag(const char* name, bool fallback) const {
  auto it = settings.find(name);
  if (it == settings.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

namespace {

constexpr const char* kPersonSelect =
    "SELECT id, uid, username, display_name, avatar_color, settings FROM users WHERE ";

// Settings that fail to parse, or that parse to something other than an object, leave the empty
// object, so setting and flag always search an object. The statement is reset once its columns are
// copied out.
Person readPerson(Statement& st) {
  Person p{st.i64(0), st.text(1), st.optText(2), st.text(3), st.optText(4), nlohmann::json::object()};
  auto s = nlohmann::json::parse(st.view(5), nullptr, false);
  if (s.is_object()) p.settings = std::move(s);
  st.reset();
  return p;
}

}  // namespace

std::optional<Person> findPerson(Connection& db, int64_t id) {
  auto& st = db.prepare(std::string(kPersonSelect) + "id = ?");
  st.bind(id);
  if (!st.step()) return std::nullopt;
  return readPerson(st);
}

Person requirePerson(Connection& db, int64_t id) {
  auto p = findPerson(db, id);
  if (!p) domain::notFound("That member no longer exists.");
  return *p;
}

std::optional<Person> findPersonByUsername(Connection& db, std::string_view name) {
  auto& st = db.prepare(std::string(kPersonSelect) + "username = ?");
  st.bind(name);
  if (!st.step()) return std::nullopt;
  return readPerson(st);
}

Person requirePersonByUid(Connection& db, std::string_view uid) {
  auto& st = db.prepare(std::string(kPersonSelect) + "uid = ?");
  st.bind(uid);
  if (!st.step()) domain::notFound("Member not found.");
  return readPerson(st);
}

std::string noMemberCalled(Connection& db, std::string_view name) {
  std::string handle = "@" + std::string(name);
  // Members made with `add-member NAME` carry that name until they choose their username.
  if (db.exists("SELECT 1 FROM users WHERE username IS NULL AND onboarded = 0 AND lower(display_name) = ? LIMIT 1",
                std::string(name)))
    return handle + " hasn’t finished setting up their profile yet.";
  return "No member is called " + handle + ".";
}

nlohmann::json personJson(const Person& p) {
  return {{"id", p.uid},
          {"username", p.username ? nlohmann::json(*p.username) : nlohmann::json(nullptr)},
          {"displayName", p.displayName},
          {"avatarColor", p.avatarColor ? nlohmann::json(*p.avatarColor) : nlohmann::json(nullptr)}};
}

// Friendship counts in either direction, and only once accepted; a pending request answers false.
bool areFriends(Connection& db, int64_t a, int64_t b) {
  return db.exists(
      "SELECT 1 FROM friendships WHERE status = 'accepted' AND ((requester_id = ? AND addressee_id = ?) OR "
      "(requester_id = ? AND addressee_id = ?))",
      a, b, b, a);
}

// Only revoked_at is checked here, so an unrevoked share counts even after its expiry time.
bool shareBetween(Connection& db, int64_t a, int64_t b) {
  return db.exists(
      "SELECT 1 FROM shares WHERE revoked_at IS NULL AND ((owner_id = ? AND recipient_id = ?) OR "
      "(owner_id = ? AND recipient_id = ?)) LIMIT 1",
      a, b, b, a);
}

// An empty result means the member is not in that workspace, or no workspace has that uid.
std::optional<std::string> workspaceRole(Connection& db, std::string_view workspaceUid, int64_t memberId) {
  return db.queryOne<std::string>(
      "SELECT m.role FROM workspace_members m JOIN workspaces w ON w.id = m.workspace_id WHERE w.uid = ? AND "
      "m.user_id = ?",
      workspaceUid, memberId);
}

}  // namespace vaelo::server
