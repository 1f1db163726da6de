/*
 * Maps a musical key and scale to its Camelot code through two fixed tables, each listing the
 * sharp and flat spellings of one pitch under the same code.
 */
#include "domain/camelot.hpp"

#include <array>
#include <utility>

namespace vaelo::server {

namespace {
using Entry = std::pair<std::string_view, std::string_view>;
constexpr std::array<Entry, 17> kMajor{{{"B", "1B"},   {"F#", "2B"}, {"Gb", "2B"}, {"C#", "3B"}, {"Db", "3B"},
                                        {"G#", "4B"},  {"Ab", "4B"}, {"D#", "5B"}, {"Eb", "5B"}, {"A#", "6B"},
                                        {"Bb", "6B"},  {"F", "7B"},  {"C", "8B"},  {"G", "9B"},  {"D", "10B"},
                                        {"A", "11B"}, {"E", "12B"}}};
constexpr std::array<Entry, 17> kMinor{{{"G#", "1A"},  {"Ab", "1A"}, {"D#", "2A"}, {"Eb", "2A"}, {"A#", "3A"},
                                        {"Bb", "3A"},  {"F", "4A"},  {"C", "5A"},  {"G", "6A"},  {"D", "7A"},
                                        {"A", "8A"},   {"E", "9A"},  {"B", "10A"}, {"F#", "11A"}, {"Gb", "11A"},
                                        {"C#", "12A"}, {"Db", "12A"}}};
}  // namespace

std::optional<std::string> camelotFor(std::optional<std::string_view> key, std::optional<std::string_view> scale) {
  if (!key) return std::nullopt;
  // Only the exact text "major" picks the major table, so "Major" or no scale looks up the minor
  // one: "Eb" gives 2A, or 5B with "major".
  const auto& table = scale && *scale == "major" ? kMajor : kMinor;
  for (const auto& [name, code] : table)
    if (name == *key) return std::string(code);
  return std::nullopt;
}

// A key is known when it spells one of the major table's seventeen names.
bool isKnownKey(std::string_view key) {
  for (const auto& [name, code] : kMajor)
    if (name == key) return true;
  return key == "G#" || key == "Ab";
}

}  // namespace vaelo::server
