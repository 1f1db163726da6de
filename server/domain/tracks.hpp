#pragma once
// Edits of library tracks: one track's details, analysis and rights, and the bulk edit of many.
// An edit is read and checked whole before anything is written, then written as one statement.
#include "domain/fields.hpp"
#include "store/db.hpp"
#include "store/scope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaelo::server {

// What a member changes on one track; an absent member keeps the field. Sub-records are held
// as normalised JSON text, nullable fields as an inner optional (none: cleared).
struct TrackEdit {
  std::optional<std::string> title, artistName, status;
  std::optional<std::optional<std::string>> versionLabel;
  std::optional<bool> isExplicit;
  std::optional<std::vector<std::string>> tagIds;  // as sent; checked against the scope's tags
  std::optional<std::string> artwork, credits, splits;
  std::optional<std::optional<std::string>> clearance, releaseInfo;
  std::optional<std::optional<double>> bpm, energy;
  std::optional<std::optional<std::string>> key, scale;
  std::optional<std::string> analysisStatus;
};

// Reads the edit from a request body; a wrong value is invalid, named.
TrackEdit readTrackEdit(const Fields& f);
// Writes the edit to the track (a row of the scope) with its Camelot code, when the key or
// scale changes, computed from what the track will hold.
void applyTrackEdit(Connection& db, const Scope& scope, int64_t trackId, const TrackEdit& edit);

struct BulkTrackEdit {
  std::vector<std::string> ids;
  std::optional<std::string> status, artistName;
  std::optional<nlohmann::json> addCredits;  // a checked credits list
  std::vector<std::string> addTagIds, removeTagIds;
};
BulkTrackEdit readBulkTrackEdit(const Fields& f);
// Applies the edit to each listed track of the scope (others are skipped, as if absent);
// returns how many were changed.
int applyBulkTrackEdit(Connection& db, const Scope& scope, const BulkTrackEdit& edit);

}  // namespace vaelo::server
