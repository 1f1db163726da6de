/*
 * Implements the service's small helpers: random tokens, prefixed ids and version-4 UUIDs from
 * OpenSSL's RAND_bytes, UTC time texts built with gmtime_r and strftime and read back with sscanf
 * and timegm, SHA-256 hex digests and HMAC-SHA256 through OpenSSL, unpadded base64url, and
 * escaping for URLs and HTML. The functions keep no shared state. Every random helper goes through
 * randomBytes, so a generator failure surfaces as a std::runtime_error. The time texts are all UTC
 * with a three-digit millisecond field and a trailing Z.
 */
#include "util/util.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace vaelo::server {

namespace {
// Throws whenever RAND_bytes reports anything but success, so no caller goes on with an unfilled
// buffer.
void randomBytes(unsigned char* out, size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes available");
}
}  // namespace

// Draws 64 random bytes at a time and repeats until length characters survive rejection; a length
// of 0 returns an empty string without calling the generator.
std::string randomToken(size_t length) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(length);
  unsigned char buf[64];
  while (out.size() < length) {
    randomBytes(buf, sizeof buf);
    for (unsigned char b : buf) {
      // A kept byte maps straight to an index, e.g. 251 % 36 = 35, the last alphabet entry '9'.
      if (b >= 252) continue;  // 252 = 7 * 36: keeps the choice uniform
      out.push_back(kAlphabet[b % 36]);
      // Stops in the middle of a batch once full; the rest of that batch is discarded.
      if (out.size() == length) break;
    }
  }
  return out;
}

// The result is the prefix, an underscore and 16 token characters, e.g. prefix "u" gives "u_"
// followed by 16 characters.
std::string newId(std::string_view prefix) { return std::string(prefix) + "_" + randomToken(16); }

std::string newUuid() {
  unsigned char b[16];
  randomBytes(b, sizeof b);
  // Sets the high nibble of byte 6 to 4 (version 4) and the top two bits of byte 8 to binary 10
  // (the RFC 4122 variant), as random UUIDs require.
  b[6] = (b[6] & 0x0F) | 0x40;
  b[8] = (b[8] & 0x3F) | 0x80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 15]);
  }
  return out;
}

int64_t nowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whole seconds only; the fraction is written as .000 so the text has the same shape as nowIso's.
std::string isoFromUnix(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

std::optional<int64_t> unixFromIso(std::string_view iso) {
  int y, mo, d, h, mi, sec;
  char tail = 0;
  // Copies at most 40 characters so sscanf gets a NUL-terminated text, which a string_view does
  // not promise.
  std::string text(iso.substr(0, 40));
  // At least the six date and time fields must parse; whatever follows the seconds is read into
  // tail and not used further.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail) < 6) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // timegm reads tm as UTC, so the server's local zone does not shift the result; e.g.
  // 1970-01-02T00:00:00Z gives 86400.
  return static_cast<int64_t>(timegm(&tm));
}

std::string nowIso() {
  auto now = std::chrono::system_clock::now();
  // Milliseconds are read once and split, so seconds and fraction come from the same clock
  // reading; e.g. ms % 1000 = 123 is written as .123Z.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms % 1000));
  return out;
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

// The result is the raw binary MAC, 32 bytes for SHA-256, not hex, and it may contain zero bytes.
std::string hmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string base64Url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // Each full group of three bytes becomes four characters; e.g. "Man" is 0x4D616E, whose 6-bit
  // pieces 19, 22, 5, 46 give "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One or two leftover bytes give two or three characters with no '=' padding; an empty input
  // returns an empty string.
  if (bytes.size() - i == 1) {
    uint32_t v = at(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
  // Sizes are compared first, so only inputs of equal length reach CRYPTO_memcmp, whose time does
  // not depend on where the bytes differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Keeps only the RFC 3986 unreserved characters and writes every other byte as %XX in uppercase
// hex; e.g. a space becomes %20, and each byte of a multibyte UTF-8 character is encoded
// separately.
std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Only A to Z change; every other byte, non-ASCII included, is copied unchanged.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Each input character is looked at once, so an existing entity is escaped again: "&lt;" becomes
// "&amp;lt;".
std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace vaelo::server
