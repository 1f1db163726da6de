/*
 * Host and origin checks for the HTTP server. normalisedOrigin validates the --public-origin
 * option when the server starts, and App answers at request time which origin absolute addresses
 * use and which `Host` values to accept. hostName reduces any authority to a lowercase host, so
 * the listen address, the public origin and a request's `Host` are all compared in the same form.
 */
#include "app.hpp"

#include <algorithm>
#include <stdexcept>

namespace vaelo::server {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view text) {
  std::string out(text);
  // Each char is converted to unsigned char before tolower, which is required for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host name of a `Host` value or an origin's authority: "[::1]:8787" → "::1",
// "Example.org:80" → "example.org".
std::string hostName(std::string_view authority) {
  // Bracketed IPv6: after the closing bracket only a port may follow, so "[::1]x" gives "" and is
  // then rejected by both callers.
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return "";
    auto rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return "";
    return lower(authority.substr(1, close - 1));
  }
  auto colon = authority.find(':');
  // With no colon, find returns npos and substr keeps the whole authority.
  return lower(authority.substr(0, colon));
}

}  // namespace

std::string normalisedOrigin(const std::string& origin) {
  auto text = origin;
  while (!text.empty() && text.back() == '/') text.pop_back();
  auto scheme = text.find("://");
  if (scheme == std::string::npos || (lower(text.substr(0, scheme)) != "http" && lower(text.substr(0, scheme)) != "https"))
    throw std::invalid_argument("--public-origin must start with http:// or https://");
  auto authority = text.substr(scheme + 3);
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string::npos || hostName(authority).empty())
    throw std::invalid_argument("--public-origin takes an origin only (scheme, host and port), like https://vaelo.example");
  return lower(text.substr(0, scheme)) + "://" + authority;
}

App::App(ServiceConfig service, HttpConfig http) : Service(std::move(service)), http(std::move(http)) {}

bool App::loopbackOnly() const {
  const auto& a = http.listen;
  return a == "127.0.0.1" || a == "localhost" || a == "::1" || a.rfind("127.", 0) == 0;
}

std::string App::publicOrigin() const {
  if (!http.publicOrigin.empty()) return http.publicOrigin;
  // boundPort is the port actually bound and is preferred when set, so a configured port of 0
  // still yields a usable address.
  return "http://localhost:" + std::to_string(boundPort ? boundPort : http.port);
}

bool App::acceptsHost(std::string_view host) const {
  auto name = hostName(host);
  if (name.empty()) return false;
  if (name == "localhost" || name == "127.0.0.1" || name == "::1") return true;
  auto listen = lower(http.listen);
  // The wildcard listen addresses are not names a client can send, so they never match here.
  if (name == listen && listen != "0.0.0.0" && listen != "::") return true;
  auto origin = publicOrigin();
  return name == hostName(std::string_view(origin).substr(origin.find("://") + 3));
}

}  // namespace vaelo::server
