#pragma once
// Validation of the sub-records a track (or vaelo) carries, each returned as normalised JSON
// text ready to store. Wrong shapes are refused as invalid, naming the member.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vaelo::server {

inline constexpr const char* kStatuses[] = {"idea", "demo", "rough", "mix", "master", "released"};

bool isTrackStatus(std::string_view status);
std::string creditsJson(const nlohmann::json& value, const char* name = "credits");
std::string splitsJson(const nlohmann::json& value);
std::string clearanceJson(const nlohmann::json& value);
std::string releaseInfoJson(const nlohmann::json& value);
std::string artworkJson(const nlohmann::json& value);
// Peaks as sent (numbers 0..1), clamped and rounded to four decimals.
std::string peaksJson(const nlohmann::json& value);
// A deterministic palette of four colours for a new track or vaelo.
std::string paletteFor(std::string_view seed);

}  // namespace vaelo::server
