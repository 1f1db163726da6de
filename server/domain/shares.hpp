#pragma once
// Shares: a track or vaelo handed to one member or to anyone holding a link. Rows of kind
// "share" are the ones the member made in the share dialog; "forward" rows are forward links
// of song attachments, "attachment" rows give a vaelo attachment its slug, "post" rows let a
// feed post be listened to. All of them open through the landing page "/s/<slug>".
#include "domain/library.hpp"
#include "domain/people.hpp"
#include "store/db.hpp"
#include "store/scope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The columns readShare reads, over shares aliased s; a query may select more after them.
extern const char* const kShareColumns;
ShareRecord readShare(const Statement& st);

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
// A share made in the share dialog: the row, a follow-up reminder in the owner's calendar
// when asked, and a notification for the recipient member. Returns its id and slug.
std::pair<int64_t, std::string> createShare(Connection& db, const Person& owner, const std::optional<Person>& recipient,
                                            const NewShare& share);

// What a share shows of its track or vaelo.
struct ShareTarget {
  std::string title;
  nlohmann::json cover;
  std::optional<std::string> artworkKey;
};
std::optional<ShareTarget> shareTarget(Connection& db, const std::string& type, const std::string& uid);

// Row id of the shared track or vaelo while it still exists.
std::optional<int64_t> shareTargetRow(Connection& db, const ShareRecord& share);
// The tracks the share gives access to (one for a track, the vaelo's tracks in order).
std::vector<int64_t> shareTrackRows(Connection& db, const ShareRecord& share);
// The row of the track with that uid when the share reaches it; NotFound otherwise.
int64_t requireTrackInShare(Connection& db, const ShareRecord& share, std::string_view trackUid);
std::optional<int64_t> trackRowByUid(Connection& db, std::string_view uid);

// A member as a visitor of a link ("m:<uid>"); browsers on the landing page are cookies.
std::string memberVisitor(std::string_view memberUid);
bool isAdmitted(Connection& db, const ShareRecord& share, const std::string& visitor);
// Records the visitor; false when the link's people limit is already reached by others.
bool admitVisitor(Connection& db, const ShareRecord& share, const std::string& visitor);
// A live share through which the member (not its owner) reaches the track: as its recipient,
// an admitted member of a link, or a member of the conversation of a vaelo attachment.
std::optional<ShareRecord> shareReachingTrack(Connection& db, int64_t memberId, std::string_view memberUid,
                                              int64_t trackRowId, std::string_view trackUid);

void countOpen(Connection& db, const ShareRecord& share);
// A play through the share: counted on the share, in the track's play list, and told to the
// owner (unless the owner plays it).
void countPlay(Connection& db, const ShareRecord& share, int64_t trackRowId, std::optional<int64_t> listenerId);
void countDownload(Connection& db, const ShareRecord& share, int64_t trackRowId);
std::string actorName(const std::optional<int64_t>& memberId, Connection& db);

// A copy of a shared track in the member's library (`to`), with what the share includes;
// tells the owner. Returns the new row id.
int64_t saveFromShare(Connection& db, const ShareRecord& share, int64_t trackRowId, int64_t saverId, const Scope& to);
// A track shared with the member (as recipient) saved into `to`: Invalid when it is in the
// library already, Forbidden through stream-only shares, NotFound without a share.
int64_t saveReceivedTrack(Connection& db, const Scope& to, std::string_view trackUid);

// A shared vaelo copied whole into `to`, its tracks copied with what the share includes.
struct SavedVaelo {
  std::string uid, name;
  std::optional<std::string> artist;
  std::string cover;
  std::optional<std::string> artworkKey;
  std::vector<std::string> trackUids;
  std::string createdAt;
};
SavedVaelo saveVaeloFromShare(Connection& db, const ShareRecord& share, int64_t saverId, const Scope& to);

// Revokes the member's share with that uid (NotFound outside the scope) and its follow-up.
void revokeShare(Connection& db, const Scope& scope, std::string_view uid);
// Revokes every live share of the scope, and in the personal space the links into the
// member's message attachments. Returns how many.
int revokeAllShares(Connection& db, const Scope& scope);

}  // namespace vaelo::server
