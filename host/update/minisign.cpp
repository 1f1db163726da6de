/*
 * Parses minisign public-key and signature files and verifies archives with libsodium. The base64
 * forms decode the whole file and hand it to the text parsers. The text parsers split the file
 * into lines, decode the base64 rows and copy fixed-size fields into the key and signature
 * structs. verifyMinisign checks, in order, the key id, the signature over the data (or over its
 * digest) and the global signature over the signature plus the trusted comment. Each decoding or
 * size failure is rethrown as one generic malformed-key or malformed-signature UpdateError.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "update/update_error.h"

namespace vaelo::update {
namespace {

// sodium_init returns 0 on first success and 1 when libsodium is already initialised, so only a
// negative result counts as failure. Calling it before each use means no entry point depends on
// start-up order.
void ensureSodium() {
  if (sodium_init() < 0) throw UpdateError("the signature library could not start");
}

// Splits on '\n' and drops one trailing '\r' per line. A final newline adds no empty line, so
// "a\nb\n" gives two rows while "a\n\nb" gives three.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

// A buffer of size/4*3+3 bytes holds any valid decoding, and line breaks inside the text are
// skipped. A decode that stops before the end, at a stray character, is rejected rather than
// truncated.
std::string decodeBase64(std::string_view text) {
  ensureSodium();
  text = trim(text);
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\r\n",
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    throw UpdateError("invalid base64 text");
  out.resize(length);
  return out;
}

MinisignPublicKey MinisignPublicKey::fromFileText(std::string_view text) {
  auto rows = lines(text);
  if (rows.size() < 2 || !rows[0].starts_with(kUntrusted)) throw UpdateError("the update public key is malformed");
  std::string raw;
  try {
    raw = decodeBase64(rows[1]);
  } catch (const UpdateError&) {
    throw UpdateError("the update public key is malformed");
  }
  // A decoded key is 42 bytes: the two-byte "Ed" tag, then the 8-byte key id at offset 2, then the
  // 32-byte Ed25519 key at offset 10.
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) throw UpdateError("the update public key is malformed");
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

MinisignPublicKey MinisignPublicKey::fromBase64File(std::string_view base64) {
  std::string text;
  try {
    text = decodeBase64(base64);
  } catch (const UpdateError&) {
    throw UpdateError("the update public key is malformed");
  }
  return fromFileText(text);
}

MinisignSignature MinisignSignature::fromFileText(std::string_view text) {
  auto rows = lines(text);
  if (rows.size() < 4 || !rows[0].starts_with(kUntrusted) || !rows[2].starts_with(kTrusted))
    throw UpdateError("the update signature is malformed");
  MinisignSignature sig;
  try {
    std::string raw = decodeBase64(rows[1]);
    // The 74 decoded bytes are a 2-byte algorithm tag, an 8-byte key id and a 64-byte signature.
    // These inner throws only feed the catch below, which turns every failure into the single
    // malformed message.
    if (raw.size() != 74) throw UpdateError("length");
    if (raw.compare(0, 2, "Ed") == 0)
      sig.prehashed = false;
    else if (raw.compare(0, 2, "ED") == 0)
      sig.prehashed = true;
    else
      throw UpdateError("algorithm");
    std::memcpy(sig.keyId.data(), raw.data() + 2, 8);
    std::memcpy(sig.signature.data(), raw.data() + 10, 64);
    std::string global = decodeBase64(rows[3]);
    if (global.size() != 64) throw UpdateError("length");
    std::memcpy(sig.globalSignature.data(), global.data(), 64);
  } catch (const UpdateError&) {
    throw UpdateError("the update signature is malformed");
  }
  sig.trustedComment = std::string(rows[2].substr(kTrusted.size()));
  return sig;
}

MinisignSignature MinisignSignature::fromBase64File(std::string_view base64) {
  std::string text;
  try {
    text = decodeBase64(base64);
  } catch (const UpdateError&) {
    throw UpdateError("the update signature is malformed");
  }
  return fromFileText(text);
}

void verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& sig, std::span<const unsigned char> data) {
  ensureSodium();
  // The key ids are compared before any cryptography, so a signature made with another key gets
  // its own message rather than a mismatch.
  if (sig.keyId != key.keyId) throw UpdateError("the update was signed with a different key");
  bool valid = false;
  if (sig.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    // A pre-hashed signature covers the unkeyed 64-byte BLAKE2b digest of the data, not the data
    // itself.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data()) == 0;
  }
  if (!valid) throw UpdateError("the update signature does not match the downloaded archive");
  // The trusted comment is only trustworthy once the global signature over signature + comment holds.
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
  if (crypto_sign_verify_detached(sig.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0)
    throw UpdateError("the trusted comment of the update signature has been altered");
}

}  // namespace vaelo::update
