#pragma once
// What every handler can reach: the settings the server was started with, the database, the
// object store and the signer of presigned addresses. One App per running server.
#include "domain/attempt_limiter.hpp"
#include "storage/objects.hpp"
#include "storage/presign.hpp"
#include "store/db.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

struct Config {
  std::filesystem::path dataDir = ".vaelo-data";
  std::string listen = "127.0.0.1";
  int port = 8787;
  std::optional<std::filesystem::path> downloadsDir;
  std::vector<std::string> corsOrigins;      // the program's origin plus any --cors-origin
  std::map<std::string, bool> features;      // --feature overrides of the defaults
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

struct App {
  explicit App(Config cfg);
  Config config;
  Database db;
  ObjectStore objects;
  Presigner presigner;
  AttemptLimiter sharePasswords;                                 // wrong link passwords, per link and visitor
  AttemptLimiter sharePasswordAddresses{kAddressFreeFailures};  // … per link and client address
  AttemptLimiter sharePasswordLinks{kLinkFreeFailures};          // … per link, whoever guesses
  int boundPort = 0;
  bool loopbackOnly() const;
  // The origin absolute addresses are written on (never taken from a request).
  std::string publicOrigin() const;
  // Whether a request's `Host` names this server: the loopback names, the address it listens
  // on, or the public origin's host. Anything else is a rebound name or a misdirected request.
  bool acceptsHost(std::string_view host) const;

  // A network or a proxy shares one address among several honest people; a link is guessed
  // at by everyone at once, so both allow more free failures than one browser.
  static constexpr int kAddressFreeFailures = 8;
  static constexpr int kLinkFreeFailures = 12;
};

}  // namespace vaelo::server
