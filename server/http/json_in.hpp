#pragma once
// The one way to parse JSON that came from outside. The parser recurses once per level of
// nesting, so a body of a million "[" would overflow the stack and kill the process: the text
// is scanned for its depth first and refused (400) beyond kMaxJsonDepth.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace vaelo::server {

inline constexpr size_t kMaxJsonDepth = 64;

// Depth of the deepest list or object in the text (brackets inside strings don't count).
size_t jsonNestingDepth(std::string_view text);
// Parsed value, or a discarded value when the text is not JSON; HttpError 400 when nested
// deeper than kMaxJsonDepth. `what` names the text in that message ("The request body").
nlohmann::json parseOutsideJson(std::string_view text, std::string_view what = "The request body");

}  // namespace vaelo::server
