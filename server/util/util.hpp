#pragma once
// Small helpers every family uses: ids, times, hashing, encodings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

std::string randomToken(size_t length);               // [a-z0-9] from the system's CSPRNG
std::string newId(std::string_view prefix);           // prefix + "_" + 16 random characters
std::string newUuid();                                // random UUID v4 text
std::string nowIso();                                 // "2024-05-01T12:00:00.123Z"
int64_t nowUnix();
std::string isoFromUnix(int64_t seconds);
std::optional<int64_t> unixFromIso(std::string_view iso);  // "YYYY-MM-DDTHH:MM:SS…Z" (UTC) → seconds

std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw 32 bytes
std::string base64Url(std::string_view bytes);                         // no padding
bool constantTimeEquals(std::string_view a, std::string_view b);

std::string urlEncode(std::string_view text);
std::string lowerAscii(std::string_view text);
std::string htmlEscape(std::string_view text);

}  // namespace vaelo::server
