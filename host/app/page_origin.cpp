/*
 * Parses just enough of an address to give its lower-cased scheme and, for http and https, a
 * normalised origin. The origin drops user info, lower-cases the host, and strips leading zeros
 * and default ports from the port. Anything malformed gives an empty string.
 */
#include "app/page_origin.h"

#include <algorithm>
#include <cctype>

namespace vaelo::host {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

// A scheme must start with a letter and hold only letters, digits, "+", "-" and "."; "1http:x" and
// ":x" both give an empty scheme.
std::string schemeOf(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  return lower(scheme);
}

std::string originOf(std::string_view url) {
  std::string scheme = schemeOf(url);
  if (scheme != "http" && scheme != "https") return {};
  // Skips "scheme:"; lowering changes only case, so the lowered scheme has the same length as the
  // original.
  auto rest = url.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return {};
  rest.remove_prefix(2);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  // The port follows the last ":" unless it sits inside an IPv6 literal.
  if (auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return {};
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return {};
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  std::string origin = scheme + "://" + lower(host);
  bool defaultPort = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
  if (!port.empty() && !defaultPort) origin += ":" + std::string(port);
  return origin;
}

}  // namespace vaelo::host
