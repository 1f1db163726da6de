#pragma once
// Copies of a track into another library: the same stored audio under a fresh id.
#include "store/db.hpp"
#include "store/scope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vaelo::server {

// What a copy of a track takes along besides audio, artwork and analysis.
struct CopyIncludes {
  bool credits = true, releaseInfo = true, lyrics = true, splits = true, clearance = true;
  static CopyIncludes fromScope(const nlohmann::json& scope);
};
// Copies the track row into `to`; returns the new row id.
int64_t copyTrack(Connection& db, int64_t sourceRowId, const Scope& to, const CopyIncludes& includes);

}  // namespace vaelo::server
