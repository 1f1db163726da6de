#pragma once
// Hashes, signatures and their encodings.
#include <string>
#include <string_view>

namespace vaelo::server {

std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw 32 bytes
std::string base64Url(std::string_view bytes);                        // no padding
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace vaelo::server
