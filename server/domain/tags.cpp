/*
 * Checks tag ids from a request against one scope's tags and returns them deduplicated in
 * first-seen order.
 */
#include "domain/tags.hpp"

#include "domain/error.hpp"

#include <algorithm>

namespace vaelo::server {

std::vector<std::string> checkedTagIds(Connection& db, const Scope& scope, const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) {
    // A repeated id is skipped before the query runs: ["a","b","a"] yields ["a","b"].
    if (std::find(out.begin(), out.end(), id) != out.end()) continue;
    bool known = db.exists("SELECT 1 FROM tags WHERE uid = ? AND " VAELO_SCOPE_SQL, id, scope);
    if (!known) domain::invalid("Unknown tag “" + id + "”.");
    out.push_back(id);
  }
  return out;
}

}  // namespace vaelo::server
