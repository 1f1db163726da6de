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

// Wrong link passwords, counted three ways so that neither a fresh cookie nor a fresh address
// starts a guesser over: per browser, per client address, and per link whoever guesses. A network
// or a proxy shares one address among several honest people, and a link is guessed at by everyone
// at once, so those two allow more free failures than one browser.
struct SharePasswordLimits {
  static constexpr int kAddressFreeFailures = 8;
  static constexpr int kLinkFreeFailures = 12;
  AttemptLimiter visitors;
  AttemptLimiter addresses{kAddressFreeFailures};
  AttemptLimiter links{kLinkFreeFailures};
};

// Checks a link password, slowing down whoever keeps guessing wrong (TooManyTries with the
// wait): each count waits at most a minute after its last wrong guess, a right password clears
// all three, and a refused try is not checked and does not lengthen the wait. A wrong password
// is Unauthorized flagged "passwordRequired".
void checkSharePassword(SharePasswordLimits& limits, const ShareRecord& share, const std::string& visitor,
                        const std::string& clientAddress, const std::string& password);

// The share behind a slug as the member may use it: the owner, the recipient member, the
// members of the conversation of a vaelo attachment, and for a link any member within its
// people limit, once past its password (given here, or earlier). NotFound for anyone else,
// Gone when revoked or expired.
ShareRecord requireShareAccess(Connection& db, SharePasswordLimits& limits, std::string_view slug, int64_t memberId,
                               std::string_view memberUid, const std::string& clientAddress,
                               const std::optional<std::string>& password);

}  // namespace vaelo::server
