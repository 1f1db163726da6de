#pragma once
// Typed reading of a JSON record (a request body, a filter). A member of the wrong type is an
// invalid domain::Error that names the member; members nobody asks for are ignored, as the
// interface may send more than we use.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

inline constexpr size_t kShortText = 500;
inline constexpr size_t kLongText = 100000;

class Fields {
 public:
  // `nullIsAbsent`: in create and registration bodies an optional member given as null means
  // the same as leaving it out. In PATCH bodies null stays a value (it clears the field).
  explicit Fields(const nlohmann::json& object, bool nullIsAbsent = false);

  bool has(std::string_view name) const;            // present, null included
  const nlohmann::json* value(std::string_view name) const;  // nullptr when absent

  std::optional<std::string> text(std::string_view name, size_t maxLength = kShortText) const;
  std::string requireText(std::string_view name, size_t maxLength = kShortText) const;
  // Absent → nullopt; present → the text, or nullopt inside when it was null.
  std::optional<std::optional<std::string>> nullableText(std::string_view name, size_t maxLength = kShortText) const;
  std::optional<bool> boolean(std::string_view name) const;
  std::optional<double> number(std::string_view name) const;
  std::optional<std::optional<double>> nullableNumber(std::string_view name) const;
  std::optional<std::vector<std::string>> textList(std::string_view name, size_t maxItems = 10000,
                                                   size_t maxLength = kShortText) const;
  const nlohmann::json* object(std::string_view name) const;  // must be an object when present
  const nlohmann::json* array(std::string_view name) const;   // must be a list when present

 private:
  const nlohmann::json& object_;
  bool nullIsAbsent_;
};

// Checks a text that came from outside: valid UTF-8 (JSON texts always are), no NUL, bounded.
void checkText(std::string_view what, std::string_view text, size_t maxLength);
bool isValidUtf8(std::string_view text);
// JavaScript's String.prototype.trim: every Unicode space and line terminator on both ends.
std::string trimJs(std::string_view text);

}  // namespace vaelo::server
