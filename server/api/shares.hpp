#pragma once
// Shares as requests reach them: the `Share` record as the lists show it, and the share
// behind a slug as the requesting member may use it. The rules are in domain/shares.hpp.
#include "api/access.hpp"
#include "app.hpp"
#include "domain/shares.hpp"
#include "http/error.hpp"
#include "store/db.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

// The `Share` record as the lists show it.
nlohmann::json shareJsonOf(Context& ctx, Connection& db, int64_t shareId);

// 401 {"error", "passwordRequired": true}.
HttpError passwordRequired(const std::string& message);
// Checks a link password, slowing down whoever keeps guessing wrong (429 with Retry-After):
// counted per visitor, per client address and per link, each waiting at most a minute after
// its last wrong guess. A wrong password is passwordRequired.
void checkSharePassword(App& app, const ShareRecord& share, const std::string& visitor, const std::string& clientAddress,
                        const std::string& password);

// The share behind a slug as the member may use it: the owner, the recipient member, the
// members of the conversation of a vaelo attachment, and for a link any member within its
// people limit, once past its password (given here, or earlier). 404 for anyone else, 410
// when revoked or expired.
ShareRecord requireShareAccess(Context& ctx, Connection& db, std::string_view slug,
                               const std::optional<std::string>& password);

}  // namespace vaelo::server
