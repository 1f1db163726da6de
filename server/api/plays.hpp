#pragma once
#include "store/db.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace vaelo::server {

// {count, uniqueListeners, listeners: [{displayName?, username?, count, lastPlayedAt}]} over the
// plays that `condition` (SQL over plays aliased `p`, one bound value) selects.
nlohmann::json playStatsJson(Connection& db, int64_t viewerId, const std::string& condition, int64_t value);
nlohmann::json playStatsJson(Connection& db, int64_t viewerId, const std::string& condition, const std::string& value);

}  // namespace vaelo::server
