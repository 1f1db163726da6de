#pragma once
// Members as the API answers them, and the bearer key of a request.
#include "app.hpp"
#include "domain/members.hpp"
#include "store/db.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vaelo::server {

// The `User` record as the interface reads it; media addresses absolute on `origin`.
nlohmann::json userJson(App& app, Connection& db, int64_t memberId, const std::string& origin);

}  // namespace vaelo::server
