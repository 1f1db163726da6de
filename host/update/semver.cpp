/*
 * Parses semantic-version text into a numeric core, pre-release identifiers and build metadata,
 * and orders two parsed versions. parse peels the text from the outside in: an optional 'v', the
 * build after the first '+', the pre-release after the first '-', then exactly three dot-separated
 * numbers. Any failure yields nullopt rather than an error. compare relies on parse having
 * rejected leading zeros in numeric identifiers.
 */
#include "update/semver.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vaelo::update {
namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool identifierChars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Leading zeros such as "01" are refused. A value above the unsigned 64-bit range makes from_chars
// fail, so it also gives nullopt.
std::optional<unsigned long long> number(std::string_view s) {
  if (!allDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty pieces: "a..b" gives three parts and "" gives one empty part, which identifierChars
// then refuses.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  SemanticVersion v;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!identifierChars(id)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The first '-' starts the pre-release, so "1.2.3-rc-1" has the single identifier "rc-1". Build
  // identifiers, unlike these, may keep leading zeros.
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (!identifierChars(id)) return std::nullopt;
      if (allDigits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
      v.preRelease.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.preRelease.empty() && b.preRelease.empty()) return std::strong_ordering::equal;
  if (a.preRelease.empty()) return std::strong_ordering::greater;
  if (b.preRelease.empty()) return std::strong_ordering::less;
  // For example, 1.0.0-alpha.2 against 1.0.0-alpha.10 ties on "alpha", then "2" (one digit) sorts
  // before "10" (two digits). 1.0.0-alpha against 1.0.0-alpha.1 ties throughout, and the shorter
  // list sorts first.
  for (std::size_t i = 0; i < std::min(a.preRelease.size(), b.preRelease.size()); ++i) {
    const auto &x = a.preRelease[i], &y = b.preRelease[i];
    bool xNum = allDigits(x), yNum = allDigits(y);
    if (xNum && yNum) {
      // Compare digit strings by length first so identifiers beyond 64 bits still order correctly.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (xNum != yNum) {
      return xNum ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  return a.preRelease.size() <=> b.preRelease.size();
}

}  // namespace vaelo::update
