#pragma once
// A small append-only JSON writer for the hot answers (track lists of tens of thousands of
// rows), where building a nlohmann tree and dumping it would cost more than the query.
// Stored JSON fragments (peaks, credits …) are inserted verbatim with raw().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

void appendJsonString(std::string& out, std::string_view text);
void appendJsonNumber(std::string& out, double value);

class JsonOut {
 public:
  explicit JsonOut(std::string& out) : out_(out) {}
  JsonOut& beginObject();
  JsonOut& endObject();
  JsonOut& beginArray();
  JsonOut& endArray();
  JsonOut& key(std::string_view name);
  JsonOut& string(std::string_view text);
  JsonOut& number(double value);
  JsonOut& integer(int64_t value);
  JsonOut& boolean(bool value);
  JsonOut& null();
  JsonOut& raw(std::string_view json);  // an already valid JSON value
  // Conveniences for optional columns: null when absent.
  JsonOut& stringOrNull(const std::optional<std::string>& text);
  JsonOut& numberOrNull(const std::optional<double>& value);
  JsonOut& rawOr(std::string_view json, std::string_view fallback);

 private:
  void separate();
  std::string& out_;
  bool needComma_ = false;
};

}  // namespace vaelo::server
