/*
 * Parses and checks the updater's JSON response and picks the download for a platform.
 * `parseManifest` checks the version, the optional notes and pub_date, and the shape of
 * `platforms`, and keeps the raw JSON. `platformEntry` later reads `url` and `signature` from that
 * JSON, either from the matching platform object or from the top level. Every rejection throws
 * UpdateError.
 */
#include "update/manifest.h"

#include <array>
#include <cctype>

#include "update/update_error.h"

namespace vaelo::update {
namespace {

// A missing key and a JSON null both mean absent, while any other non-string type is an error.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw UpdateError(std::string("the `") + key + "` field of the updater response is not a text");
  return it->get<std::string>();
}

// Returns -1 when a position is past the end or holds a non-digit, so callers can index freely.
// For example, "12x" read at 0 for 2 gives 12, and "1x" gives -1.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: a year divisible by 100 but not by 400 is not a leap year, so February
  // then has 28 days.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

}  // namespace

// The operating system and architecture are fixed at compile time, and the kind is always "app".
PlatformTarget PlatformTarget::current() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(_WIN32)
  std::string os = "windows";
#else
  std::string os = "linux";
#endif
#if defined(__aarch64__)
  std::string arch = "aarch64";
#elif defined(__x86_64__)
  std::string arch = "x86_64";
#elif defined(__i386__)
  std::string arch = "i686";
#else
  std::string arch = "unknown";
#endif
  return {os, arch, "app"};
}

bool isRfc3339(std::string_view s) {
  // full-date "T" partial-time time-offset; the separator may be "t" or a space as RFC 3339 §5.6 notes.
  if (s.size() < 20) return false;
  int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || s[4] != '-' || s[7] != '-') return false;
  if (day > daysInMonth(year, month)) return false;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  // A second value of 60 is allowed for a leap second.
  if (s[13] != ':' || s[16] != ':' || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return false;
  std::size_t at = 19;
  // A fraction after the seconds needs at least one digit, and any number of digits is accepted.
  if (s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    if (at == start) return false;
  }
  if (at >= s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int offHour = digits(s, at + 1, 2), offMinute = digits(s, at + 4, 2);
  // The length test comes first, so `s[at + 3]` is read only when the string holds exactly a
  // "+hh:mm" or "-hh:mm" offset.
  return at + 6 == s.size() && s[at + 3] == ':' && offHour >= 0 && offHour <= 23 && offMinute >= 0 && offMinute <= 59;
}

UpdateManifest parseManifest(std::string_view body) {
  // Exceptions are off here, so malformed JSON comes back as a discarded value instead of
  // throwing.
  nlohmann::json raw = nlohmann::json::parse(body, nullptr, false);
  if (raw.is_discarded() || !raw.is_object()) throw UpdateError("the updater response is not a JSON object");
  UpdateManifest manifest;
  auto version = optionalText(raw, "version");
  if (!version) throw UpdateError("the `version` field was not set on the updater response");
  auto parsed = SemanticVersion::parse(*version);
  if (!parsed) throw UpdateError("the updater response has an invalid version: " + *version);
  manifest.versionText = *version;
  manifest.version = *parsed;
  manifest.notes = optionalText(raw, "notes");
  manifest.pubDate = optionalText(raw, "pub_date");
  if (manifest.pubDate && !isRfc3339(*manifest.pubDate))
    throw UpdateError("the updater response has an invalid `pub_date`: " + *manifest.pubDate);
  // This only checks the shape of `platforms`; the right entry is looked up later by
  // `platformEntry` from `raw`.
  if (auto it = raw.find("platforms"); it != raw.end() && !it->is_null() && !it->is_object())
    throw UpdateError("the `platforms` field of the updater response is not an object");
  manifest.raw = std::move(raw);
  return manifest;
}

// The key order is os-arch-kind, then os-arch; on Linux x86_64 that is "linux-x86_64-app", then
// "linux-x86_64". Without a `platforms` object, `url` and `signature` are read from the top level.
PlatformEntry platformEntry(const UpdateManifest& manifest, const PlatformTarget& target) {
  const nlohmann::json* source = &manifest.raw;
  auto platforms = manifest.raw.find("platforms");
  if (platforms != manifest.raw.end() && platforms->is_object()) {
    std::string base = target.os + "-" + target.arch;
    auto entry = platforms->find(base + "-" + target.kind);
    if (entry == platforms->end()) entry = platforms->find(base);
    // A platform the manifest does not serve yields no address, so it fails like a missing `url`.
    if (entry == platforms->end() || !entry->is_object())
      throw UpdateError("the `url` field was not set on the updater response");
    source = &*entry;
  }
  auto url = optionalText(*source, "url");
  // An empty `url` or `signature` is rejected the same way as a missing one.
  if (!url || url->empty()) throw UpdateError("the `url` field was not set on the updater response");
  auto signature = optionalText(*source, "signature");
  if (!signature || signature->empty()) throw UpdateError("the `signature` field was not set on the updater response");
  return {*url, *signature};
}

}  // namespace vaelo::update
