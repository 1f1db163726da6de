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
#include <vector>

namespace vaelo::server {

struct Config {
  std::filesystem::path dataDir = ".vaelo-data";
  std::string listen = "127.0.0.1";
  int port = 8787;
  std::optional<std::filesystem::path> downloadsDir;
  std::vector<std::string> corsOrigins;      // the program's origin plus any --cors-origin
  std::map<std::string, bool> features;      // --feature overrides of the defaults
};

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
  AttemptLimiter sharePasswords;  // wrong link passwords, per link and visitor
  int boundPort = 0;
  bool loopbackOnly() const;
};

}  // namespace vaelo::server
