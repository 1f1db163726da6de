#pragma once
// What the member-to-member families share: people as others see them, notifications,
// copies of tracks into another library, workspace roles and a few time and password helpers.
#include "api/access.hpp"
#include "app.hpp"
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
// A typed username: trimmed, one leading "@" dropped, lower-cased. 404 when nobody has it.
std::string normalizeUsername(std::string_view typed);
Person requirePersonByUsername(Connection& db, std::string_view typed);
Person requirePersonByUid(Connection& db, std::string_view uid);
// {id, username, displayName, avatarColor}
nlohmann::json personJson(const Person& p);

// Adds a notification for `userId`. Plays, downloads and saves ("stream", "download",
// "save") are dropped when the member mutes activity notifications.
struct NotificationDraft {
  std::string type;
  std::string title;
  std::optional<std::string> body;
  std::optional<std::string> trackUid;
  std::optional<std::string> vaeloUid;
};
void notify(Connection& db, int64_t userId, const NotificationDraft& n);

// What a copy of a track takes along besides audio, artwork and analysis.
struct CopyIncludes {
  bool credits = true, releaseInfo = true, lyrics = true, splits = true, clearance = true;
  static CopyIncludes fromScope(const nlohmann::json& scope);
};
// Copies the track row into `to` (same stored audio, a fresh id); returns the new row id.
int64_t copyTrack(Connection& db, int64_t sourceRowId, const Scope& to, const CopyIncludes& includes);

bool areFriends(Connection& db, int64_t a, int64_t b);
// A live share between the two members, in either direction.
bool shareBetween(Connection& db, int64_t a, int64_t b);

// Workspace membership: the member's role in the workspace with that uid, if any.
std::optional<std::string> workspaceRole(Connection& db, std::string_view workspaceUid, int64_t memberId);

// Canonical UTC ISO time ("2025-03-04T05:06:07.000Z") of an ISO text with a zone, or nullopt.
std::optional<std::string> canonicalIso(std::string_view text);
std::string isoDaysFromNow(int days);
std::string todayPlusDays(int days);  // "YYYY-MM-DD" (UTC)

std::string hashPassword(std::string_view password);
bool checkPassword(std::string_view password, std::string_view stored);

}  // namespace vaelo::server
