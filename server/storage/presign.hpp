#pragma once
// Presigned addresses: HMAC-SHA256 over purpose, object key, expiry (and the download name)
// with a secret made once per data folder. Media addresses expire at a day boundary at least a
// day ahead, so the same object keeps the same address across reloads for a whole day and the
// interface's caches don't churn. The client's "&download=1" is deliberately outside the
// signature: it only changes the disposition.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

class Presigner {
 public:
  explicit Presigner(std::string secret) : secret_(std::move(secret)) {}
  static std::string loadOrCreateSecret(const std::filesystem::path& file);

  static int64_t stableExpiry(int64_t now);  // end of tomorrow (UTC)
  static constexpr int64_t kUploadLifetime = 3600;

  // Paths (no origin) with their query strings.
  // `notAfter` (seconds) ends the address earlier, for access that ends before tomorrow.
  std::string mediaPath(std::string_view key, std::string_view downloadName,
                        std::optional<int64_t> notAfter = std::nullopt) const;
  std::string uploadPath(std::string_view key) const;

  std::string signature(std::string_view purpose, std::string_view key, int64_t expiry,
                        std::string_view name) const;
  bool verify(std::string_view purpose, std::string_view key, std::string_view expiry, std::string_view name,
              std::string_view signature, int64_t now) const;

 private:
  std::string secret_;
};

}  // namespace vaelo::server
