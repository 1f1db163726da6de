#include "domain/service.hpp"

#include "store/migrations.hpp"

#include <sys/stat.h>

#include <iostream>

namespace vaelo::server {

namespace {

namespace fs = std::filesystem;

// The data folder holds every member's messages, addresses and audio: it is the owner's alone.
// Everything the server makes there is private by the process's umask; a folder made before
// that (or by hand) is tightened once, with a notice, so nothing is silently readable.
fs::path prepared(const fs::path& dir) {
  fs::create_directories(dir);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return dir;
  size_t tightened = 0;
  auto tighten = [&](const fs::path& path, bool folder) {
    struct stat s {};
    if (::lstat(path.c_str(), &s) != 0 || S_ISLNK(s.st_mode) || (s.st_mode & 077) == 0) return;
    if (::chmod(path.c_str(), folder ? 0700 : 0600) == 0) ++tightened;
  };
  tighten(dir, true);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    tighten(it->path(), it->is_directory(ec));
  std::cerr << "vaelo-server: " << fs::absolute(dir).string() << " was readable by other accounts on this machine; "
            << tightened << (tightened == 1 ? " entry is" : " entries are") << " now private to you (folders 0700, "
            << "files 0600)." << std::endl;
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
