/*
 * Guards JSON that comes from outside: the text is scanned for its bracket depth before nlohmann
 * parses it.
 */
#include "http/json_in.hpp"

#include "http/error.hpp"

namespace vaelo::server {

size_t jsonNestingDepth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash hides the next character, so \" keeps the string open. For example,
      // {"a":["]"]} has depth 2, because the ] inside the quotes is not counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
  }
  return deepest;
}

nlohmann::json parseOutsideJson(std::string_view text, std::string_view what) {
  if (jsonNestingDepth(text) > kMaxJsonDepth)
    throw HttpError(400, std::string(what) + " is nested too deeply (" + std::to_string(kMaxJsonDepth) +
                             " levels at most).");
  // With allow_exceptions false, text that is not JSON yields a discarded value instead of
  // throwing.
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace vaelo::server
