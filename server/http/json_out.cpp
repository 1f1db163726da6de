/*
 * Writes JSON text straight into a caller's string. appendJsonString and appendJsonNumber encode
 * single values, and JsonOut chains calls that emit brackets, keys and values and puts in the
 * commas itself. The caller must pair each begin call with its end call and put a key before each
 * object member; nothing checks this.
 */
#include "http/json_out.hpp"

#include <cmath>
#include <cstdio>

namespace vaelo::server {

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Runs of characters that need no escape are copied whole: titles and addresses rarely hold any.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up pass through, so UTF-8 text is copied unchanged. Only a control
    // character, a quote or a backslash breaks the run.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

void appendJsonNumber(std::string& out, double value) {
  // JSON has no NaN or infinity, so those values write null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Whole values below 9e15 fit an int64 exactly and print with no decimal point, so 3.0 writes 3.
  // Other values use ten significant digits, so 1.0/3 writes 0.3333333333.
  if (value == std::floor(value) && std::fabs(value) < 9e15) {
    out += std::to_string(static_cast<int64_t>(value));
    return;
  }
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%.10g", value);
  out.append(buf, static_cast<size_t>(n));
}

// needComma_ is false right after an opening bracket or a key, so the next value gets no comma.
// For example, beginObject, key a, integer 1, key b, null, endObject writes {"a":1,"b":null}.
void JsonOut::separate() {
  if (needComma_) out_.push_back(',');
  needComma_ = true;
}
JsonOut& JsonOut::beginObject() {
  separate();
  out_.push_back('{');
  needComma_ = false;
  return *this;
}
JsonOut& JsonOut::endObject() {
  out_.push_back('}');
  needComma_ = true;
  return *this;
}
JsonOut& JsonOut::beginArray() {
  separate();
  out_.push_back('[');
  needComma_ = false;
  return *this;
}
JsonOut& JsonOut::endArray() {
  out_.push_back(']');
  needComma_ = true;
  return *this;
}
JsonOut& JsonOut::key(std::string_view name) {
  separate();
  appendJsonString(out_, name);
  out_.push_back(':');
  needComma_ = false;
  return *this;
}
JsonOut& JsonOut::string(std::string_view text) {
  separate();
  appendJsonString(out_, text);
  return *this;
}
JsonOut& JsonOut::number(double value) {
  separate();
  appendJsonNumber(out_, value);
  return *this;
}
JsonOut& JsonOut::integer(int64_t value) {
  separate();
  out_ += std::to_string(value);
  return *this;
}
JsonOut& JsonOut::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}
JsonOut& JsonOut::null() {
  separate();
  out_ += "null";
  return *this;
}
JsonOut& JsonOut::raw(std::string_view json) {
  separate();
  out_.append(json);
  return *this;
}
JsonOut& JsonOut::stringOrNull(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}
JsonOut& JsonOut::numberOrNull(const std::optional<double>& value) { return value ? number(*value) : null(); }
// An empty stored fragment would leave invalid JSON, so the fallback (for example []) is written
// in its place.
JsonOut& JsonOut::rawOr(std::string_view json, std::string_view fallback) {
  return raw(json.empty() ? fallback : json);
}

}  // namespace vaelo::server
