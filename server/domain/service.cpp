#include "domain/service.hpp"

#include "store/migrations.hpp"

namespace vaelo::server {

namespace {
std::filesystem::path prepared(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  return dir;
}
}  // namespace

Service::Service(ServiceConfig cfg)
    : config(std::move(cfg)),
      db(prepared(config.dataDir) / "vaelo.db"),
      objects(config.dataDir / "objects"),
      presigner(Presigner::loadOrCreateSecret(config.dataDir / "secret.key")) {
  db.migrate(allMigrations());
}

}  // namespace vaelo::server
