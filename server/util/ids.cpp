/*
 * Draws ids and tokens from OpenSSL's RAND_bytes and throws instead of returning output when no
 * random bytes are available.
 */
#include "util/ids.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace vaelo::server {

namespace {
void randomBytes(unsigned char* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes available");
}
}  // namespace

std::string randomToken(size_t length) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(length);
  unsigned char buf[64];
  while (out.size() < length) {
    randomBytes(buf, sizeof buf);
    for (unsigned char b : buf) {
      if (b >= 252) continue;  // 252 = 7 * 36: keeps the choice uniform
      out.push_back(kAlphabet[b % 36]);
      if (out.size() == length) break;
    }
  }
  return out;
}

std::string newId(std::string_view prefix) { return std::string(prefix) + "_" + randomToken(16); }

std::string newUuid() {
  unsigned char b[16];
  randomBytes(b, sizeof b);
  // Forces the version nibble to 4 and the top bits of byte 8 to 10, as random RFC 4122 UUIDs
  // require. Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 15]);
  }
  return out;
}

}  // namespace vaelo::server
