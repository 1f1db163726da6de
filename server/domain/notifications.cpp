/*
 * Stores notifications for a member, optionally with the share and time position they point to.
 */
#include "domain/notifications.hpp"

#include "domain/people.hpp"
#include "util/ids.hpp"
#include "util/time.hpp"

namespace vaelo::server {

void notify(Connection& db, int64_t userId, const NotificationDraft& n) { notify(db, userId, n, {}); }

void notify(Connection& db, int64_t userId, const NotificationDraft& n, const NotificationPlace& place) {
  // Activity notifications are dropped when the member cannot be found or has muted them;
  // notifications of other types are always stored.
  if (n.type == "stream" || n.type == "download" || n.type == "save") {
    auto person = findPerson(db, userId);
    if (!person || person->flag("muteActivityNotifications", false)) return;
  }
  db.prepare(
        "INSERT INTO notifications (uid, user_id, type, title, body, track_uid, vaelo_uid, share_slug, at_seconds, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(newId("ntf"), userId, n.type, n.title, n.body, n.trackUid, n.vaeloUid, place.shareSlug, place.atSeconds,
            nowIso())
      .run();
}

}  // namespace vaelo::server
