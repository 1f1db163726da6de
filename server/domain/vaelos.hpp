#pragma once
// Vaelos: manual collections in the member's order, and smart ones whose tracks are the
// library tracks matching their rules, recomputed on every read.
#include "domain/library.hpp"
#include "store/db.hpp"
#include "store/scope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

// The library of a scope, loaded once per request and only when a smart vaelo needs it.
class LazyLibrary {
 public:
  LazyLibrary(Connection& db, const Scope& scope) : db_(db), scope_(scope) {}
  const LibraryRows& rows() {
    if (!rows_) rows_ = LibraryRows::load(db_, scope_);
    return *rows_;
  }

 private:
  Connection& db_;
  Scope scope_;
  std::optional<LibraryRows> rows_;
};

// The stored rules of a smart vaelo as an object (an unreadable text reads as no rules).
nlohmann::json smartRules(std::optional<std::string_view> stored);
// Uids of the library's tracks the rules keep, in library order.
std::vector<std::string> smartTrackUids(const LibraryRows& library, const nlohmann::json& rules);

// The scope's own tracks among the ids, in order, once each; others are dropped. One query
// over the given ids, whatever the size of the library.
std::string ownTrackIds(Connection& db, const Scope& scope, const std::vector<std::string>& ids);

// The tracks of a vaelo as its owner sees them (manual order, or a smart vaelo's matches); a
// request that reads several vaelos passes one cache so each library is loaded once.
std::vector<int64_t> vaeloTrackRows(Connection& db, int64_t vaeloRowId, LibraryCache* cache = nullptr);

}  // namespace vaelo::server
