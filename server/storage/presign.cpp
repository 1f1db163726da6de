#include "storage/presign.hpp"

#include "util/util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vaelo::server {

std::string Presigner::loadOrCreateSecret(const std::filesystem::path& file) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      auto s = ss.str();
      if (s.size() >= 32) return s;
    }
  }
  std::string secret = randomToken(64);
  auto temp = file;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) throw std::runtime_error("cannot write " + file.string());
  return secret;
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

std::string Presigner::mediaPath(std::string_view key, std::string_view downloadName) const {
  int64_t exp = stableExpiry(nowUnix());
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
