/*
 * Converts between Unix seconds and UTC ISO 8601 text written as YYYY-MM-DDTHH:MM:SS.mmmZ, and
 * reads the clock. canonicalIso validates looser input with an optional offset, turns it into
 * seconds through timegm, and rewrites it through isoFromUnix, so its output always has that one
 * fixed shape.
 */
#include "util/time.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vaelo::server {

int64_t nowUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string isoFromUnix(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

namespace {

// Seconds since the epoch of a UTC calendar time given field by field.
int64_t unixFromFields(int y, int mo, int d, int h, int mi, int sec) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

std::optional<int64_t> unixFromIso(std::string_view iso) {
  int y, mo, d, h, mi, sec;
  char tail = 0;
  std::string text(iso.substr(0, 40));
  // Only the first 40 characters are scanned, and only the first six fields are used. Fewer than
  // six fields returns nullopt, and anything after the seconds lands in tail and is ignored.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &sec, &tail) < 6)
    return std::nullopt;
  return unixFromFields(y, mo, d, h, mi, sec);
}

std::string nowIso() {
  auto now = std::chrono::system_clock::now();
  // The milliseconds are taken once, so the whole seconds and the fraction come from the same
  // instant.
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

std::optional<std::string> canonicalIso(std::string_view text) {
  // YYYY-MM-DDTHH:MM[:SS[.fff…]] followed by "Z" or ±HH:MM.
  if (text.size() < 17 || text.size() > 40) return std::nullopt;
  auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s = 0, ms = 0;
  if (!digits(0, 4, y) || text[4] != '-' || !digits(5, 2, mo) || text[7] != '-' || !digits(8, 2, d) ||
      (text[10] != 'T' && text[10] != ' ') || !digits(11, 2, h) || text[13] != ':' || !digits(14, 2, mi))
    return std::nullopt;
  size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(at + 1, 2, s)) return std::nullopt;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      ++at;
      size_t start = at;
      int scale = 100;
      // Fraction digits weigh 100, 10, 1 and then 0, so only the first three count. For example,
      // ".5" gives 500 ms and ".1234" gives 123.
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ms += (text[at] - '0') * scale;
        scale /= 10;
        ++at;
      }
      if (at == start) return std::nullopt;
    }
  }
  int offset = 0;
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!digits(at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(at + 4, 2, om))
      return std::nullopt;
    // The offset is in signed seconds and is subtracted below, so a "+02:00" input moves two hours
    // earlier in UTC.
    offset = (oh * 60 + om) * 60 * (text[at] == '+' ? 1 : -1);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  auto t = unixFromFields(y, mo, d, h, mi, s) - offset;
  auto base = isoFromUnix(t);  // "YYYY-MM-DDTHH:MM:SS.000Z"
  char frac[16];
  std::snprintf(frac, sizeof frac, ".%03dZ", ms % 1000);
  // The first 19 characters keep the date and seconds from isoFromUnix, and the parsed
  // milliseconds replace its fixed ".000".
  return base.substr(0, 19) + frac;
}

std::string isoDaysFromNow(int days) { return isoFromUnix(nowUnix() + int64_t(days) * 86400); }

// Keeps only the YYYY-MM-DD part, which is computed in UTC.
std::string todayPlusDays(int days) { return isoDaysFromNow(days).substr(0, 10); }

}  // namespace vaelo::server
