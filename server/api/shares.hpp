#pragma once
// Shares: a track or vaelo handed to one member or to anyone holding a link. Rows of kind
// "share" are the ones the member made in the share dialog; "forward" rows are forward links
// of song attachments, "attachment" rows give a vaelo attachment its slug, "post" rows let a
// feed post be listened to. All of them open through the landing page "/s/<slug>".
#include "api/access.hpp"
#include "app.hpp"
#include "domain/library.hpp"
#include "http/error.hpp"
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
// The tracks of a vaelo as its owner sees them (manual order, or a smart vaelo's matches); a
// request that reads several vaelos passes one cache so each library is loaded once.
std::vector<int64_t> vaeloTrackRows(Connection& db, int64_t vaeloRowId, LibraryCache* cache = nullptr);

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

// The `Share` record as the lists show it.
nlohmann::json shareJsonOf(Context& ctx, Connection& db, int64_t shareId);

// A member as a visitor of a link ("m:<uid>"); browsers on the landing page are cookies.
std::string memberVisitor(const Member& member);
bool isAdmitted(Connection& db, const ShareRecord& share, const std::string& visitor);
// 401 {"error", "passwordRequired": true}.
HttpError passwordRequired(const std::string& message);
// Checks a link password, slowing down a visitor who keeps guessing wrong (429 with
// Retry-After); a wrong password is passwordRequired.
void checkSharePassword(App& app, const ShareRecord& share, const std::string& visitor, const std::string& password);

// The share behind a slug as the member may use it: the owner, the recipient member, the
// members of the conversation of a vaelo attachment, and for a link any member within its
// people limit, once past its password (given here, or earlier). 404 for anyone else, 410
// when revoked or expired.
ShareRecord requireShareAccess(Context& ctx, Connection& db, std::string_view slug,
                               const std::optional<std::string>& password);
int64_t requireTrackInShare(Connection& db, const ShareRecord& share, std::string_view trackUid);
std::optional<int64_t> trackRowByUid(Connection& db, std::string_view uid);
// A live share through which the member (not its owner) reaches the track: as its recipient,
// an admitted member of a link, or a member of the conversation of a vaelo attachment.
std::optional<ShareRecord> shareReachingTrack(Connection& db, const Member& member, int64_t trackRowId,
                                              std::string_view trackUid);

}  // namespace vaelo::server
