/*
 * Decides from an Accept-Encoding value whether Brotli may be sent. The value is split on commas,
 * each element's parameters are scanned for a q-value, and the last br and the last * element are
 * remembered. A named br overrides the wildcard, so "br;q=0, *" refuses.
 */
#include "documents/content_coding.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace vaelo::host {
namespace {

// A trailing carriage return is dropped as well, which covers values cut from CRLF-ended lines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The q-value of one "coding;param;q=x" element: 1 without one, 0 for one that does not read
// as a number (a broken preference is no consent).
double qualityOf(std::string_view params) {
  while (!params.empty()) {
    auto semi = params.find(';');
    std::string_view param = trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    auto eq = param.find('=');
    // Parameters other than q, and ones without '=', are skipped; the first q found decides.
    if (eq == std::string_view::npos || !iequals(trim(param.substr(0, eq)), "q")) continue;
    std::string_view value = trim(param.substr(eq + 1));
    double q = 0;
    // from_chars must consume the whole value, so "q=0.5x" or "q=" gives 0, which refuses.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
    if (ec != std::errc() || end != value.data() + value.size()) return 0;
    return q;
  }
  return 1;
}

}  // namespace

bool acceptsBrotli(std::string_view acceptEncoding) {
  std::optional<double> named, wildcard;
  while (!acceptEncoding.empty()) {
    auto comma = acceptEncoding.find(',');
    std::string_view element = acceptEncoding.substr(0, comma);
    acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    auto semi = element.find(';');
    std::string_view coding = trim(element.substr(0, semi));
    // Example: "gzip, BR;q=0.8" sets named to 0.8. A later duplicate overwrites an earlier one.
    double q = semi == std::string_view::npos ? 1 : qualityOf(element.substr(semi + 1));
    if (iequals(coding, "br"))
      named = q;
    else if (coding == "*")
      wildcard = q;
  }
  if (named) return *named > 0;
  // With neither br nor * present, as with an empty value, the answer is false.
  return wildcard && *wildcard > 0;
}

}  // namespace vaelo::host
