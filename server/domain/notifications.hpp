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

// Where a notification leads beyond its track or vaelo: the share through which the member
// reaches the track (they cannot open someone else's track page), and the moment of the track
// it speaks of.
struct NotificationPlace {
  std::optional<std::string> shareSlug;
  std::optional<double> atSeconds;
};
void notify(Connection& db, int64_t userId, const NotificationDraft& n, const NotificationPlace& place);

}  // namespace vaelo::server
