#pragma once
// The Camelot wheel: key and scale to code, as the interface maps them.
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

// "major" uses the major table; any other scale (null included) the minor one. Sharp and flat
// spellings are both accepted; an unknown key gives no code.
std::optional<std::string> camelotFor(std::optional<std::string_view> key, std::optional<std::string_view> scale);
bool isKnownKey(std::string_view key);  // C, C#, Db … B as accepted by the analysis fields

}  // namespace vaelo::server
