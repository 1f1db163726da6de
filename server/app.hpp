#pragma once
// What every handler can reach: the service (database, object store, signer) and the transport
// settings the server was started with. One App per running server.
#include "domain/attempt_limiter.hpp"
#include "domain/service.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vaelo::server {

struct HttpConfig {
  std::string listen = "127.0.0.1";
  int port = 8787;
  std::vector<std::string> corsOrigins;  // the program's origin plus any --cors-origin
};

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
  AttemptLimiter sharePasswords;  // wrong link passwords, per link and visitor
  int boundPort = 0;
  bool loopbackOnly() const;
};

}  // namespace vaelo::server
