#pragma once
// Members and their connection keys, shared by the API, the key page and the command line.
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vaelo::server {

struct NewKey {
  std::string id;      // "key_…"
  std::string secret;  // shown once; only its SHA-256 is stored
};

int64_t createMember(Connection& db, const std::string& displayName, const std::optional<std::string>& username,
                     bool onboarded, const std::string& email = "");
std::optional<int64_t> memberByUsername(Connection& db, const std::string& username);
NewKey mintKey(Connection& db, int64_t memberId, const std::string& name);
bool isValidUsername(const std::string& username);  // 3–20 of a–z, 0–9, "_"

}  // namespace vaelo::server
