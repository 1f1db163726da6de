#pragma once
// Shares as requests reach them: the `Share` record as the lists show it, and the share
// behind a slug as the requesting member may use it. The rules are in domain/shares.hpp.
#include "api/access.hpp"
#include "app.hpp"
#include "domain/share_access.hpp"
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

// The share behind a slug as the requesting member may use it (domain/share_access.hpp).
ShareRecord shareAccess(Context& ctx, Connection& db, std::string_view slug, const std::optional<std::string>& password);

}  // namespace vaelo::server
