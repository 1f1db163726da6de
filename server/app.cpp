#include "app.hpp"

#include "store/migrations.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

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

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host name of a `Host` value or an origin's authority: "[::1]:8787" → "::1",
// "Example.org:80" → "example.org".
std::string hostName(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return "";
    auto rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return "";
    return lower(authority.substr(1, close - 1));
  }
  auto colon = authority.find(':');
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

std::string App::publicOrigin() const {
  if (!config.publicOrigin.empty()) return config.publicOrigin;
  return "http://localhost:" + std::to_string(boundPort ? boundPort : config.port);
}

bool App::acceptsHost(std::string_view host) const {
  auto name = hostName(host);
  if (name.empty()) return false;
  if (name == "localhost" || name == "127.0.0.1" || name == "::1") return true;
  auto listen = lower(config.listen);
  if (name == listen && listen != "0.0.0.0" && listen != "::") return true;
  auto origin = publicOrigin();
  return name == hostName(std::string_view(origin).substr(origin.find("://") + 3));
}

}  // namespace vaelo::server
