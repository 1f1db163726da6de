/*
 * Loads every track of a scope into owned rows and runs LibraryFilter over them. load reads the
 * rows in library order and hands each to add, which points the row's FilterTrack views at the
 * row's own strings. matching returns the ids that pass. LibraryCache keeps one loaded library per
 * scope key for as long as the cache lives.
 */
#include "domain/library.hpp"

#include <nlohmann/json.hpp>

namespace vaelo::server {

LibraryRows LibraryRows::load(Connection& db, const Scope& scope) {
  const auto& workspaceId = scope.workspaceId;
  LibraryRows library;
  // One plain condition per kind of scope, so the read walks an index in library order.
  auto& st = workspaceId ? db.prepare(
                               "SELECT id, uid, title, artist_name, tag_ids, status, is_explicit, bpm, camelot, "
                               "clearance FROM tracks WHERE workspace_id = ? ORDER BY added_at DESC, id DESC")
                         : db.prepare(
                               "SELECT id, uid, title, artist_name, tag_ids, status, is_explicit, bpm, camelot, "
                               "clearance FROM tracks WHERE owner_id = ? AND workspace_id IS NULL "
                               "ORDER BY added_at DESC, id DESC");
  // The bound value matches the statement chosen above: the workspace id for a workspace,
  // otherwise the member id.
  if (workspaceId) st.bind(*workspaceId);
  else st.bind(scope.memberId);
  while (st.step()) {
    Row row;
    row.id = st.i64(0);
    row.uid = st.text(1);
    row.title = st.text(2);
    row.artistName = st.text(3);
    // Parsing without exceptions gives a discarded value for bad JSON, which is not an array, so
    // the track simply has no tags; non-string members are skipped.
    auto tags = nlohmann::json::parse(st.view(4), nullptr, false);
    if (tags.is_array())
      for (auto& tag : tags)
        if (tag.is_string()) row.track.tagIds.push_back(tag);
    row.status = st.text(5);
    row.track.isExplicit = st.i64(6) != 0;
    row.track.bpm = st.optReal(7);
    row.track.camelot = st.optText(8);
    if (!st.isNull(9)) {
      auto c = nlohmann::json::parse(st.view(9), nullptr, false);
      // Clearance stays "unset" when the column is null, is not JSON, or lacks a string status.
      if (c.is_object() && c.contains("status") && c["status"].is_string()) row.track.clearance = c["status"];
    }
    library.add(std::move(row));
  }
  return library;
}

const LibraryRows::Row& LibraryRows::add(Row row) {
  auto& stored = rows_.emplace_back(std::move(row));
  // Views are set only after the row is stored; views taken before the move would point into the
  // moved-from strings.
  stored.track.title = stored.title;
  stored.track.artistName = stored.artistName;
  stored.track.status = stored.status;
  return stored;
}

std::vector<int64_t> LibraryRows::matching(const LibraryFilter& filter) const {
  std::vector<int64_t> ids;
  for (const auto& row : rows_)
    if (filter.matches(row.track)) ids.push_back(row.id);
  return ids;
}

const LibraryRows& LibraryCache::of(Connection& db, const Scope& scope) {
  // A workspace's library is the same for every member in it.
  std::pair<std::optional<std::string>, int64_t> key{scope.workspaceId, scope.workspaceId ? 0 : scope.memberId};
  auto it = loaded_.find(key);
  if (it == loaded_.end()) it = loaded_.emplace(key, LibraryRows::load(db, scope)).first;
  return it->second;
}

}  // namespace vaelo::server
