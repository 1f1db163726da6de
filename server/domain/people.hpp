#pragma once
// Members as other members see them, and what lies between two of them: friendship, a share,
// a workspace role.
#include "store/db.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

struct Person {
  int64_t id = 0;
  std::string uid;
  std::optional<std::string> username;
  std::string displayName;
  std::optional<std::string> avatarColor;
  nlohmann::json settings = nlohmann::json::object();

  // "@name", or the display name for a member without a username.
  std::string handle() const;
  std::string setting(const char* name, const char* fallback) const;
  bool flag(const char* name, bool fallback) const;
};

std::optional<Person> findPerson(Connection& db, int64_t id);
Person requirePerson(Connection& db, int64_t id);
// `name` as stored: lower-case, without "@".
std::optional<Person> findPersonByUsername(Connection& db, std::string_view name);
Person requirePersonByUid(Connection& db, std::string_view uid);
// Why nobody answers to the username `name` (as stored): a member given that name who has not
// chosen a username yet has not finished setting up; otherwise nobody is called that.
std::string noMemberCalled(Connection& db, std::string_view name);
// {id, username, displayName, avatarColor}
nlohmann::json personJson(const Person& p);

bool areFriends(Connection& db, int64_t a, int64_t b);
// A live share between the two members, in either direction.
bool shareBetween(Connection& db, int64_t a, int64_t b);

// Workspace membership: the member's role in the workspace with that uid, if any.
std::optional<std::string> workspaceRole(Connection& db, std::string_view workspaceUid, int64_t memberId);

}  // namespace vaelo::server
