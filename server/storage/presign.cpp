#include "storage/presign.hpp"

#include "util/util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vaelo::server {

namespace {
std::optional<std::string> readSecret(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  auto s = ss.str();
  if (s.size() < 32) return std::nullopt;
  return s;
}
}  // namespace

std::string Presigner::loadOrCreateSecret(const std::filesystem::path& file) {
  if (auto existing = readSecret(file)) return *existing;
  std::string secret = randomToken(64);
  auto temp = file;
  temp += ".tmp-" + randomToken(12);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  // Two processes starting on a new folder at once (a server and the command line) must end
  // up with one secret: link() never replaces, so the loser reads the winner's.
  bool linked = ok && ::link(temp.c_str(), file.c_str()) == 0;
  int linkError = errno;
  ::unlink(temp.c_str());
  if (linked) return secret;
  if (ok && linkError == EEXIST)
    if (auto existing = readSecret(file)) return *existing;
  throw std::runtime_error("cannot write " + file.string());
}

int64_t Presigner::stableExpiry(int64_t now) {
  constexpr int64_t kDay = 86400;
  return (now / kDay + 2) * kDay;
}

std::string Presigner::signature(std::string_view purpose, std::string_view key, int64_t expiry,
                                 std::string_view name) const {
  std::string message;
  message.reserve(purpose.size() + key.size() + name.size() + 24);
  message.append(purpose).append("\n").append(key).append("\n").append(std::to_string(expiry)).append("\n").append(name);
  return base64Url(hmacSha256(secret_, message));
}

std::string Presigner::mediaPath(std::string_view key, std::string_view downloadName,
                                 std::optional<int64_t> notAfter) const {
  int64_t exp = stableExpiry(nowUnix());
  if (notAfter && *notAfter < exp) exp = *notAfter;
  std::string out = "/api/media/";
  out.append(key).append("?exp=").append(std::to_string(exp));
  if (!downloadName.empty()) out.append("&name=").append(urlEncode(downloadName));
  out.append("&sig=").append(signature("get", key, exp, downloadName));
  return out;
}

std::string Presigner::uploadPath(std::string_view key) const {
  int64_t exp = nowUnix() + kUploadLifetime;
  std::string out = "/api/storage/";
  out.append(key).append("?exp=").append(std::to_string(exp)).append("&sig=").append(signature("put", key, exp, ""));
  return out;
}

bool Presigner::verify(std::string_view purpose, std::string_view key, std::string_view expiry,
                       std::string_view name, std::string_view sig, int64_t now) const {
  int64_t exp = 0;
  auto [ptr, ec] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), exp);
  if (ec != std::errc() || ptr != expiry.data() + expiry.size()) return false;
  if (exp < now) return false;
  return constantTimeEquals(signature(purpose, key, exp, name), sig);
}

}  // namespace vaelo::server
