#pragma once
// A member's notifications, as the rules add them.
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vaelo::server {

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

}  // namespace vaelo::server
