#pragma once
// minisign signatures checked with libsodium: the legacy "Ed" form (Ed25519 over the bytes) and
// the pre-hashed "ED" form (Ed25519 over their BLAKE2b-512 digest), plus the global signature
// that binds the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vaelo::update {

struct MinisignPublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};

  // `text` is the two-line public-key file ("untrusted comment: …" then the base64 key line).
  static MinisignPublicKey fromFileText(std::string_view text);
  // The build setting and the manifest carry the whole file as base64 (152 characters for a key).
  static MinisignPublicKey fromBase64File(std::string_view base64);
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 64> signature{};
  std::string trustedComment;  // without the "trusted comment: " prefix
  std::array<unsigned char, 64> globalSignature{};

  static MinisignSignature fromFileText(std::string_view text);
  static MinisignSignature fromBase64File(std::string_view base64);
};

// Throws UpdateError unless `data` carries a valid signature by `key`.
void verifyMinisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const unsigned char> data);

std::string decodeBase64(std::string_view text);  // standard alphabet, padding required; throws UpdateError

}  // namespace vaelo::update
