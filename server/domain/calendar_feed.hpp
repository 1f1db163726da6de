#pragma once
// The member's private calendar feed. Its address carries a secret derived from the data
// folder's secret, the member and the address's generation, so the page can show it again
// without the service keeping it: only its hash is stored, to find the member when a calendar
// program fetches it. "Make a new address" moves the generation on, and the old address then
// finds no one (404).
#include "domain/ical.hpp"
#include "storage/presign.hpp"
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

// The member's address secret; the first ask makes generation 1.
std::string calendarFeedToken(Connection& db, const Presigner& signer, int64_t memberId, const std::string& memberUid);
// Ends the current address and answers the next one.
std::string renewCalendarFeedToken(Connection& db, const Presigner& signer, int64_t memberId,
                                   const std::string& memberUid);
// The member a secret belongs to; none for an unknown or replaced one.
std::optional<int64_t> calendarFeedOwner(Connection& db, std::string_view token);
// Every entry of the member's calendar, the service's own (follow-ups) included.
IcalCalendar loadCalendarFeed(Connection& db, int64_t memberId, const std::string& calendarName);

// The path of the feed under the service's origin.
std::string calendarFeedPath(std::string_view token);
// The secret in a fetched file name ("<token>.ics"), or empty.
std::string calendarFeedTokenOf(std::string_view fileName);
// True when the origin names this machine, so only programs on it can reach the feed.
bool originIsLoopback(std::string_view origin);

}  // namespace vaelo::server
