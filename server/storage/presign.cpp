/*
 * Signs and checks presigned media and upload addresses with a secret kept in a file.
 * loadOrCreateSecret returns the stored secret, or writes a new one and links it into place.
 * signature joins purpose, key, expiry and name with newlines and MACs them with HMAC-SHA256
 * through a per-thread keyed hasher, then encodes the result as base64url. mediaPath and
 * uploadPath build the query strings that verify later checks: verify parses the expiry, rejects
 * it once past, and compares signatures in constant time.
 */
#include "storage/presign.hpp"

#include "util/util.hpp"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // A file shorter than 32 bytes counts as having no secret.
  if (s.size() < 32) return std::nullopt;
  return s;
}
}  // namespace

std::string Presigner::loadOrCreateSecret(const std::filesystem::path& file) {
  if (auto existing = readSecret(file)) return *existing;
  std::string secret = randomToken(64);
  auto temp = file;
  temp += ".tmp-" + randomToken(12);
  // O_EXCL on a random name means no other writer shares this temporary file, and mode 0600 leaves
  // it readable by the owner alone.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
  bool ok = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
  // The bytes are synced before the name is linked, so the secret file never appears empty after a
  // power cut.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  // Two processes starting on a new folder at once (a server and the command line) must end
  // up with one secret: link() never replaces, so the loser reads the winner's.
  bool linked = ok && ::link(temp.c_str(), file.c_str()) == 0;
  // Saved before unlink, which may overwrite errno.
  int linkError = errno;
  ::unlink(temp.c_str());
  if (linked) return secret;
  // EEXIST means another process linked its secret first, so that secret is read and used.
  if (ok && linkError == EEXIST)
    if (auto existing = readSecret(file)) return *existing;
  throw std::runtime_error("cannot write " + file.string());
}

int64_t Presigner::stableExpiry(int64_t now) {
  constexpr int64_t kDay = 86400;
  // Rounds down to the start of today, then adds two days: now = 10·86400 + 5000 gives 12·86400,
  // the end of tomorrow, between one and two days ahead.
  return (now / kDay + 2) * kDay;
}

namespace {

// HMAC-SHA256 with the two hash states after the padded key kept per thread: a list of 50,000
// tracks signs 50,000 addresses, and the one-call HMAC spent most of its time setting up the
// key and looking up the digest (a fifth of the whole list's time).
class KeyedSha256 {
 public:
  KeyedSha256() : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()), work_(EVP_MD_CTX_new()) {}
  ~KeyedSha256() {
    EVP_MD_CTX_free(inner_);
    EVP_MD_CTX_free(outer_);
    EVP_MD_CTX_free(work_);
  }
  KeyedSha256(const KeyedSha256&) = delete;
  KeyedSha256& operator=(const KeyedSha256&) = delete;

  std::string mac(const std::string& secret, std::string_view message) {
    // Rekeys only on the first call or when the secret differs from the cached one.
    if (!keyed_ || secret != secret_) setKey(secret);
    unsigned char inner[EVP_MAX_MD_SIZE], out[EVP_MAX_MD_SIZE];
    unsigned int innerLength = 0, outLength = 0;
    // Copies the prepared inner state and hashes the message, then copies the outer state and
    // hashes the inner digest, so the key pads are never hashed again.
    bool ok = EVP_MD_CTX_copy_ex(work_, inner_) == 1 && EVP_DigestUpdate(work_, message.data(), message.size()) == 1 &&
              EVP_DigestFinal_ex(work_, inner, &innerLength) == 1 && EVP_MD_CTX_copy_ex(work_, outer_) == 1 &&
              EVP_DigestUpdate(work_, inner, innerLength) == 1 && EVP_DigestFinal_ex(work_, out, &outLength) == 1;
    // Any OpenSSL failure falls back to the one-call HMAC, so the signature is the same either
    // way.
    if (!ok) return hmacSha256(secret, message);
    return std::string(reinterpret_cast<char*>(out), outLength);
  }

 private:
  void setKey(const std::string& secret) {
    constexpr size_t kBlock = 64;
    unsigned char key[kBlock] = {};
    // As HMAC requires, a key longer than the 64-byte block is hashed first, and a shorter one is
    // padded with zeros.
    if (secret.size() > kBlock) {
      unsigned int n = 0;
      EVP_Digest(secret.data(), secret.size(), key, &n, EVP_sha256(), nullptr);
    } else {
      std::copy(secret.begin(), secret.end(), key);
    }
    unsigned char pad[kBlock];
    for (size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
    keyed_ = EVP_DigestInit_ex(inner_, EVP_sha256(), nullptr) == 1 && EVP_DigestUpdate(inner_, pad, kBlock) == 1;
    for (size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5c;
    keyed_ = keyed_ && EVP_DigestInit_ex(outer_, EVP_sha256(), nullptr) == 1 && EVP_DigestUpdate(outer_, pad, kBlock) == 1;
    secret_ = secret;
  }
  EVP_MD_CTX* inner_;
  EVP_MD_CTX* outer_;
  EVP_MD_CTX* work_;
  std::string secret_;
  bool keyed_ = false;
};

}  // namespace

std::string Presigner::signature(std::string_view purpose, std::string_view key, int64_t expiry,
                                 std::string_view name) const {
  std::string message;
  message.reserve(purpose.size() + key.size() + name.size() + 24);
  // Example: "get\nm7/a.png\n172800\nx.png"; the newlines keep fields from running into one
  // another.
  message.append(purpose).append("\n").append(key).append("\n").append(std::to_string(expiry)).append("\n").append(name);
  thread_local KeyedSha256 hmac;
  return base64Url(hmac.mac(secret_, message));
}

std::string Presigner::mediaPath(std::string_view key, std::string_view downloadName,
                                 std::optional<int64_t> notAfter) const {
  int64_t exp = stableExpiry(nowUnix());
  // notAfter can only shorten the lifetime, never lengthen it.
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
  // The whole string must parse: an empty string, "12abc" or an overflowing value is rejected.
  if (ec != std::errc() || ptr != expiry.data() + expiry.size()) return false;
  // An expiry equal to now is still accepted.
  if (exp < now) return false;
  return constantTimeEquals(signature(purpose, key, exp, name), sig);
}

}  // namespace vaelo::server
