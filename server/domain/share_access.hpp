#pragma once
// Who may open a share, and the password of a link.
#include "domain/attempt_limiter.hpp"
#include "domain/shares.hpp"
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

// Checks a link password, slowing down a visitor who keeps guessing wrong (TooManyTries with
// the wait); a wrong password is Unauthorized flagged "passwordRequired".
void checkSharePassword(AttemptLimiter& passwords, const ShareRecord& share, const std::string& visitor,
                        const std::string& password);

// The share behind a slug as the member may use it: the owner, the recipient member, the
// members of the conversation of a vaelo attachment, and for a link any member within its
// people limit, once past its password (given here, or earlier). NotFound for anyone else,
// Gone when revoked or expired.
ShareRecord requireShareAccess(Connection& db, AttemptLimiter& passwords, std::string_view slug, int64_t memberId,
                               std::string_view memberUid, const std::optional<std::string>& password);

}  // namespace vaelo::server
