#include "app.hpp"

#include "store/migrations.hpp"

namespace vaelo::server {

namespace {
std::filesystem::path prepared(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  return dir;
}
}  // namespace

App::App(Config cfg)
    : config(std::move(cfg)),
      db(prepared(config.dataDir) / "vaelo.db"),
      objects(config.dataDir / "objects"),
      presigner(Presigner::loadOrCreateSecret(config.dataDir / "secret.key")) {
  db.migrate(allMigrations());
}

bool App::loopbackOnly() const {
  const auto& a = config.listen;
  return a == "127.0.0.1" || a == "localhost" || a == "::1" || a.rfind("127.", 0) == 0;
}

}  // namespace vaelo::server
