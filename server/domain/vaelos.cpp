/*
 * Resolves which tracks a vaelo holds. A manual vaelo lists track uids, which are checked one by
 * one against its owner's scope. A smart vaelo stores filter rules, which are matched against the
 * library rows of that scope, through a cache when one is given.
 */
#include "domain/vaelos.hpp"

#include "domain/filter.hpp"

#include <set>

namespace vaelo::server {

nlohmann::json smartRules(std::optional<std::string_view> stored) {
  // Missing, unparsable or non-object rules all become an empty object.
  auto rules = nlohmann::json::parse(stored.value_or("{}"), nullptr, false);
  return rules.is_object() ? rules : nlohmann::json::object();
}

std::vector<std::string> smartTrackUids(const LibraryRows& library, const nlohmann::json& rules) {
  auto filter = LibraryFilter::fromJson(rules);
  std::vector<std::string> uids;
  for (const auto& row : library.rows())
    if (filter.matches(row.track)) uids.push_back(row.uid);
  return uids;
}

std::string ownTrackIds(Connection& db, const Scope& scope, const std::vector<std::string>& ids) {
  std::set<std::string> own;
  // One query finds which of the sent uids belong to the scope; the loop below keeps the sent
  // order and drops duplicates and uids the scope does not hold.
  auto& st = db.prepare("SELECT uid FROM tracks WHERE " VAELO_SCOPE_SQL " AND uid IN (SELECT value FROM json_each(?))");
  st.bind(scope, nlohmann::json(ids).dump());
  while (st.step()) own.insert(st.text(0));
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& id : ids)
    if (own.count(id) && seen.insert(id).second) out.push_back(id);
  return nlohmann::json(out).dump();
}

std::vector<int64_t> vaeloTrackRows(Connection& db, int64_t vaeloRowId, LibraryCache* cache) {
  auto& st = db.prepare("SELECT owner_id, workspace_id, track_ids, is_smart, smart_rules FROM vaelos WHERE id = ?");
  st.bind(vaeloRowId);
  if (!st.step()) return {};
  // The scope comes from the vaelo's own owner and workspace, not from the caller.
  Scope scope{st.i64(0), st.optText(1)};
  auto ids = nlohmann::json::parse(st.view(2), nullptr, false);
  bool smart = st.i64(3) != 0;
  auto rules = smartRules(st.isNull(4) ? std::nullopt : std::optional(st.view(4)));
  st.reset();
  std::vector<int64_t> rows;
  if (!smart) {
    if (!ids.is_array()) return rows;
    for (const auto& uid : ids) {
      if (!uid.is_string()) continue;
      auto& t = db.prepare("SELECT id FROM tracks WHERE uid = ? AND " VAELO_SCOPE_SQL);
      t.bind(uid.get<std::string>(), scope);
      // Uids not found in the scope are skipped, and rows come back in list order.
      if (t.step()) rows.push_back(t.i64(0));
      t.reset();
    }
    return rows;
  }
  auto filter = LibraryFilter::fromJson(rules);
  if (cache) return cache->of(db, scope).matching(filter);
  return LibraryRows::load(db, scope).matching(filter);
}

}  // namespace vaelo::server
