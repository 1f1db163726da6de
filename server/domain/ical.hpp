#pragma once
// iCalendar text (RFC 5545) for a calendar of whole days. Every entry is an all-day event:
// DTSTART and DTEND carry VALUE=DATE, so subscribers show it on its day in every time zone.
// DTSTAMP and LAST-MODIFIED are the entry's last change and SEQUENCE counts its edits, so a
// calendar program updates the event it already holds instead of adding a second one; an entry
// that is gone is simply absent from the next fetch. Text is escaped and folded at 75 octets,
// never inside a UTF-8 character.
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::server {

struct IcalEvent {
  std::string uid;           // stable for the entry's whole life
  std::string day;           // "YYYY-MM-DD"
  std::string summary;
  std::string description;   // empty: none
  std::string category;      // empty: none
  std::string lastModified;  // ISO time, UTC ("2024-05-01T12:00:00.123Z")
  long sequence = 0;
  std::vector<int> remindDaysBefore;
};

struct IcalCalendar {
  std::string name;
  std::string productId;  // "-//vaelo//vaelo 0.8.0//EN"
  std::vector<IcalEvent> events;
};

// A TEXT value: backslash, semicolon and comma escaped, every line break written "\n",
// other control characters dropped (the format allows none but tab).
std::string icalText(std::string_view text);
// One content line, folded at 75 octets and ended with CRLF.
std::string icalLine(std::string_view line);
// "20240501" for "2024-05-01…"; the day after for `daysLater` 1. Empty for a text that is no day.
std::string icalDate(std::string_view isoDay, int daysLater = 0);
std::string writeCalendar(const IcalCalendar& calendar);

}  // namespace vaelo::server
