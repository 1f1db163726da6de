/*
 * Stores a password as "pbkdf2-sha256$rounds$salt$hash" with a fresh 22-character salt and 60000
 * rounds. A check recomputes PBKDF2 with the rounds and salt read back from that text.
 */
#include "util/passwords.hpp"

#include "util/crypto.hpp"
#include "util/ids.hpp"

#include <openssl/evp.h>

namespace vaelo::server {

namespace {
constexpr int kPasswordRounds = 60000;

std::string pbkdf2(std::string_view password, std::string_view salt, int rounds) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                    EVP_sha256(), sizeof out, out);
  // The salt is used as its text characters. The 32-byte key is written as 43 base64url
  // characters: 10 full groups give 40, and the 2-byte tail gives 3.
  return base64Url(std::string_view(reinterpret_cast<const char*>(out), sizeof out));
}
}  // namespace

std::string hashPassword(std::string_view password) {
  auto salt = randomToken(22);
  return "pbkdf2-sha256$" + std::to_string(kPasswordRounds) + "$" + salt + "$" +
         pbkdf2(password, salt, kPasswordRounds);
}

bool checkPassword(std::string_view password, std::string_view stored) {
  auto a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
  if (a == std::string_view::npos || b == std::string_view::npos || c == std::string_view::npos) return false;
  int rounds = 0;
  for (char ch : stored.substr(a + 1, b - a - 1)) {
    // The rounds field is read digit by digit and refused once it passes 10000000, which keeps the
    // int from overflowing. For example, "60000" gives 60000, while a sign or an empty field fails
    // here or at the zero check.
    if (ch < '0' || ch > '9' || rounds > 10000000) return false;
    rounds = rounds * 10 + (ch - '0');
  }
  if (rounds <= 0) return false;
  return constantTimeEquals(pbkdf2(password, stored.substr(b + 1, c - b - 1), rounds), stored.substr(c + 1));
}

}  // namespace vaelo::server
