#pragma once
// The library filter, as the interface applies it to the library and as a smart vaelo's
// rules: query, tags (all or any), statuses, explicit, BPM bounds, Camelot codes, clearances.
// Text matching lower-cases as JavaScript's toLowerCase does (full Unicode mapping, final
// sigma included), so the service fills a smart vaelo exactly as the page would filter.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

std::string jsLowerCase(std::string_view utf8);

struct FilterTrack {
  std::string_view title;
  std::string_view artistName;
  std::vector<std::string> tagIds;
  std::string_view status;
  bool isExplicit = false;
  std::optional<double> bpm;
  std::optional<std::string> camelot;
  std::string clearance = "unset";
};

class LibraryFilter {
 public:
  // Reads a filter record; a member of the wrong type is refused as invalid. The record is
  // also returned normalised (only known members) by normalized().
  static LibraryFilter fromJson(const nlohmann::json& rules);
  bool matches(const FilterTrack& track) const;
  const nlohmann::json& normalized() const { return normalized_; }

 private:
  std::string query_;  // trimmed and lower-cased; empty: no query
  std::vector<std::string> tagIds_;
  bool anyTag_ = false;
  std::vector<std::string> statuses_;
  bool explicitOnly_ = false;
  std::optional<double> bpmMin_, bpmMax_;
  std::vector<std::string> camelot_;
  std::vector<std::string> clearances_;
  nlohmann::json normalized_;
};

}  // namespace vaelo::server
