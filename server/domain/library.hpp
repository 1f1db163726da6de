#pragma once
// The library as the filter reads it: every track of one scope, loaded once and owned, so the
// views a FilterTrack holds stay valid as long as the rows. Smart vaelos, shares of smart
// vaelos and vaelos attached to messages all read their tracks through it; a request that
// evaluates several smart vaelos over one library loads it once (LibraryCache).
#include "domain/filter.hpp"
#include "store/db.hpp"
#include "store/scope.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vaelo::server {

class LibraryRows {
 public:
  struct Row {
    int64_t id = 0;  // the table's row id
    std::string uid, title, artistName, status;
    FilterTrack track;  // its views point into this row
  };

  // Every track of a workspace (or, without one, of the member's personal space), newest first.
  static LibraryRows load(Connection& db, const Scope& scope);

  // Adds a row; `track`'s own views are replaced by views into the stored row.
  const Row& add(Row row);
  const std::deque<Row>& rows() const { return rows_; }
  // Row ids of the tracks the filter keeps, in library order.
  std::vector<int64_t> matching(const LibraryFilter& filter) const;

 private:
  std::deque<Row> rows_;  // a deque never moves its elements, so the views stay put
};

// Libraries loaded during one request, by scope.
class LibraryCache {
 public:
  const LibraryRows& of(Connection& db, const Scope& scope);

 private:
  std::map<std::pair<std::optional<std::string>, int64_t>, LibraryRows> loaded_;
};

}  // namespace vaelo::server
