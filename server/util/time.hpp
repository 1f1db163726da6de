#pragma once
// Times as the service writes them: UTC ISO texts and Unix seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

std::string nowIso();  // "2024-05-01T12:00:00.123Z"
int64_t nowUnix();
std::string isoFromUnix(int64_t seconds);
std::optional<int64_t> unixFromIso(std::string_view iso);  // "YYYY-MM-DDTHH:MM:SS…Z" (UTC) → seconds
// Canonical UTC ISO time ("2025-03-04T05:06:07.000Z") of an ISO text with a zone, or nullopt.
std::optional<std::string> canonicalIso(std::string_view text);
std::string isoDaysFromNow(int days);
std::string todayPlusDays(int days);  // "YYYY-MM-DD" (UTC)

}  // namespace vaelo::server
