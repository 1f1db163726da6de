#pragma once
// Shares: a track or vaelo handed to one member or to anyone holding a link. Rows of kind
// "share" are the ones the member made in the share dialog; "forward" rows are forward links
// of song attachments, "attachment" rows give a vaelo attachment its slug, "post" rows let a
// feed post be listened to. All of them open through the landing page "/s/<slug>".
#include "api/access.hpp"
#include "app.hpp"
#include "store/db.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaelo::server {

struct ShareRecord {
  int64_t id = 0;
  std::string uid, slug, kind;
  int64_t ownerId = 0;
  std::optional<std::string> workspaceId;
  std::string targetType, targetUid;
  std::optional<int64_t> recipientId;
  std::string permission;
  std::optional<std::string> expiresAt;
  std::optional<int64_t> maxUses;
  nlohmann::json scope = nlohmann::json::object();
  bool watermark = false;
  nlohmann::json theme;  // null: the default look
  std::optional<std::string> passwordHash;
  std::optional<std::string> revokedAt;
  int64_t opens = 0, plays = 0;

  bool revoked() const { return revokedAt.has_value(); }
  bool expired() const;
  bool live() const { return !revoked() && !expired(); }
  bool canDownload() const { return permission == "download"; }
};

std::optional<ShareRecord> findShareBySlug(Connection& db, std::string_view slug);

struct NewShare {
  std::string kind = "share";
  int64_t ownerId = 0;
  std::optional<std::string> workspaceId;
  std::string targetType, targetUid;
  std::optional<int64_t> recipientId;
  std::string permission = "stream";
  std::optional<std::string> expiresAt;
  std::optional<int64_t> maxUses;
  std::string scope = "{}";
  bool watermark = false;
  std::optional<std::string> theme;
  std::optional<std::string> passwordHash;
  std::optional<int64_t> followUpDays;
  std::optional<int64_t> attachmentId;
};
// Inserts the row; returns its id and slug.
std::pair<int64_t, std::string> insertShare(Connection& db, const NewShare& share);

// Row id of the shared track or vaelo while it still exists.
std::optional<int64_t> shareTargetRow(Connection& db, const ShareRecord& share);
// The tracks the share gives access to (one for a track, the vaelo's tracks in order).
std::vector<int64_t> shareTrackRows(Connection& db, const ShareRecord& share);
// The tracks of a vaelo as its owner sees them (manual order, or a smart vaelo's matches).
std::vector<int64_t> vaeloTrackRows(Connection& db, int64_t vaeloRowId);

// Records the visitor; false when the link's people limit is already reached by others.
bool admitVisitor(Connection& db, const ShareRecord& share, const std::string& visitor);
void countOpen(Connection& db, const ShareRecord& share);
// A play through the share: counted on the share, in the track's play list, and told to the
// owner (unless the owner plays it).
void countPlay(Connection& db, const ShareRecord& share, int64_t trackRowId, std::optional<int64_t> listenerId);
void countDownload(Connection& db, const ShareRecord& share, int64_t trackRowId);

// A copy of a shared track in the member's library (`to`), with what the share includes;
// tells the owner. Returns the new row id.
int64_t saveFromShare(Connection& db, const ShareRecord& share, int64_t trackRowId, const Member& saver,
                      const Scope& to);
std::string actorName(const std::optional<int64_t>& memberId, Connection& db);

}  // namespace vaelo::server
