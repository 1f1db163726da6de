#include "domain/notifications.hpp"

#include "domain/people.hpp"
#include "util/ids.hpp"
#include "util/time.hpp"

namespace vaelo::server {

void notify(Connection& db, int64_t userId, const NotificationDraft& n) {
  if (n.type == "stream" || n.type == "download" || n.type == "save") {
    auto person = findPerson(db, userId);
    if (!person || person->flag("muteActivityNotifications", false)) return;
  }
  db.prepare(
        "INSERT INTO notifications (uid, user_id, type, title, body, track_uid, vaelo_uid, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(newId("ntf"), userId, n.type, n.title, n.body, n.trackUid, n.vaeloUid, nowIso())
      .run();
}

}  // namespace vaelo::server
