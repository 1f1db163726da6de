#pragma once
// The service below its transport: the data folder's database, object store and signer of
// presigned addresses, and the settings they were opened with. The command line works on one
// directly; the HTTP server's App is one with its transport settings beside.
#include "storage/objects.hpp"
#include "storage/presign.hpp"
#include "store/db.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vaelo::server {

struct ServiceConfig {
  std::filesystem::path dataDir = ".vaelo-data";
  std::optional<std::filesystem::path> downloadsDir;
  std::map<std::string, bool> features;  // --feature overrides of the defaults
};

struct Service {
  explicit Service(ServiceConfig cfg);
  ServiceConfig config;
  Database db;
  ObjectStore objects;
  Presigner presigner;
};

}  // namespace vaelo::server
