#pragma once
// What every handler can reach: the service (database, object store, signer) and the transport
// settings the server was started with. One App per running server.
#include "domain/share_access.hpp"
#include "domain/service.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

struct HttpConfig {
  std::string listen = "127.0.0.1";
  int port = 8787;
  std::vector<std::string> corsOrigins;  // the program's origin plus any --cors-origin
  // Where members reach the service (--public-origin): every absolute address the server
  // writes starts with it, and its host is the one name besides loopback that requests may
  // carry in `Host`. Empty means http://localhost:<the bound port>.
  std::string publicOrigin;
  // Proxies (--trusted-proxy ADDR) whose X-Forwarded-For names the client; anyone else's is
  // ignored, since a client could write anything there.
  std::vector<std::string> trustedProxies;
};

// Checks and normalises a --public-origin value ("http[s]://host[:port]", no path);
// throws std::invalid_argument with the reason.
std::string normalisedOrigin(const std::string& origin);

// The member a request is made for (resolved from the bearer key).
struct Member {
  int64_t id = 0;
  std::string uid;
  std::optional<std::string> username;
  std::string displayName;
  int64_t keyId = 0;
};

struct App : Service {
  App(ServiceConfig service, HttpConfig http);
  HttpConfig http;
  SharePasswordLimits sharePasswords;  // wrong link passwords
  int boundPort = 0;
  bool loopbackOnly() const;
  // The origin absolute addresses are written on (never taken from a request).
  std::string publicOrigin() const;
  // Whether a request's `Host` names this server: the loopback names, the address it listens
  // on, or the public origin's host. Anything else is a rebound name or a misdirected request.
  bool acceptsHost(std::string_view host) const;
};

}  // namespace vaelo::server
