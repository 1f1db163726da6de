/*
 * Writes an iCalendar document from an IcalCalendar. writeCalendar emits the calendar header, then
 * one VEVENT per entry with its all-day start and end, its stamps and optional VALARMs. Every
 * content line goes through icalLine for folding and CRLF endings, and free-text values go through
 * icalText first. Dates come from icalDate, which also yields the exclusive end day.
 */
#include "domain/ical.hpp"

#include <chrono>
#include <charconv>

namespace vaelo::server {

std::string icalText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case ',': out += "\\,"; break;
      case '\r':
        // A CRLF pair becomes a single \n, not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      case '\t': out += '\t'; break;
      default:
        // Other control bytes, DEL included, are dropped; bytes of 0x80 and above pass untouched,
        // so UTF-8 survives.
        if (c < 0x20 || c == 0x7f) break;
        out += static_cast<char>(c);
    }
  }
  return out;
}

std::string icalLine(std::string_view line) {
  constexpr size_t kOctets = 75;
  std::string out;
  out.reserve(line.size() + line.size() / 70 * 3 + 2);
  size_t room = kOctets;
  size_t i = 0;
  // A 160-byte line becomes 75 bytes, then a space and 74, then a space and the last 11.
  while (line.size() - i > room) {
    size_t cut = i + room;
    // Back up to the first byte of a UTF-8 character so a character is never split.
    while (cut > i && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(i, cut - i));
    out += "\r\n ";
    i = cut;
    room = kOctets - 1;  // the leading space counts
  }
  out.append(line.substr(i));
  out += "\r\n";
  return out;
}

namespace {

// True only when the whole text is a number, so "2024x" fails.
bool readNumber(std::string_view s, int& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string twoDigits(unsigned v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// "2024-05-01T12:00:00.123Z" → "20240501T120000Z"
std::string icalUtc(std::string_view iso) {
  std::string out;
  // Keeps the date and time to the second and drops fractions and anything after; the trailing Z
  // assumes the input was UTC.
  for (char c : iso.substr(0, 19))
    if (c != '-' && c != ':') out += c;
  return out + "Z";
}

std::string trigger(int daysBefore) {
  // A reminder at nine in the morning of the chosen day: midnight alarms go unseen.
  int hours = daysBefore * 24 - 9;
  return hours <= 0 ? "PT" + std::to_string(-hours) + "H" : "-PT" + std::to_string(hours) + "H";
}

}  // namespace

std::string icalDate(std::string_view isoDay, int daysLater) {
  using namespace std::chrono;
  if (isoDay.size() < 10 || isoDay[4] != '-' || isoDay[7] != '-') return {};
  int y = 0, m = 0, d = 0;
  if (!readNumber(isoDay.substr(0, 4), y) || !readNumber(isoDay.substr(5, 2), m) || !readNumber(isoDay.substr(8, 2), d))
    return {};
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return {};
  // Adding days through sys_days rolls over months and years: "2024-12-31" with 1 gives
  // "20250101".
  year_month_day later{sys_days{ymd} + days{daysLater}};
  return std::to_string(static_cast<int>(later.year())) + twoDigits(static_cast<unsigned>(later.month())) +
         twoDigits(static_cast<unsigned>(later.day()));
}

std::string writeCalendar(const IcalCalendar& calendar) {
  std::string out;
  out.reserve(512 + calendar.events.size() * 400);
  // Each property is joined as NAME:value and folded as one unit, so a fold may fall inside the
  // name or the value.
  auto line = [&](std::string_view name, std::string_view value) {
    std::string l(name);
    l += ':';
    l += value;
    out += icalLine(l);
  };
  line("BEGIN", "VCALENDAR");
  line("VERSION", "2.0");
  line("PRODID", calendar.productId);
  line("CALSCALE", "GREGORIAN");
  line("NAME", icalText(calendar.name));
  line("X-WR-CALNAME", icalText(calendar.name));
  line("REFRESH-INTERVAL;VALUE=DURATION", "PT1H");
  line("X-PUBLISHED-TTL", "PT1H");
  for (const auto& e : calendar.events) {
    // DTEND is exclusive, so the day after makes a one-day event.
    auto start = icalDate(e.day), end = icalDate(e.day, 1);
    if (start.empty()) continue;  // the service checks days on write; a broken row is left out, not sent broken
    auto stamp = icalUtc(e.lastModified);
    line("BEGIN", "VEVENT");
    line("UID", icalText(e.uid));
    line("DTSTAMP", stamp);
    line("LAST-MODIFIED", stamp);
    line("SEQUENCE", std::to_string(e.sequence));
    line("DTSTART;VALUE=DATE", start);
    line("DTEND;VALUE=DATE", end);
    line("SUMMARY", icalText(e.summary));
    if (!e.description.empty()) line("DESCRIPTION", icalText(e.description));
    if (!e.category.empty()) line("CATEGORIES", icalText(e.category));
    line("TRANSP", "TRANSPARENT");
    for (int days : e.remindDaysBefore) {
      line("BEGIN", "VALARM");
      line("ACTION", "DISPLAY");
      line("DESCRIPTION", icalText(e.summary));
      line("TRIGGER", trigger(days));
      line("END", "VALARM");
    }
    line("END", "VEVENT");
  }
  line("END", "VCALENDAR");
  return out;
}

}  // namespace vaelo::server
