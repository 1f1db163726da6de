#pragma once
// Semantic versions (semver.org 2.0) and their precedence, used to decide whether the
// manifest offers a release newer than the running one.

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vaelo::update {

struct SemanticVersion {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers after "-"; empty for a release
  std::string build;                    // after "+"; never part of the order

  // Accepts "1.2.3", "1.2.3-beta.2", "1.2.3+abc" and the common "v1.2.3" spelling.
  // Numbers with leading zeros, empty identifiers and stray characters are rejected.
  static std::optional<SemanticVersion> parse(std::string_view text);
};

// Precedence as semver.org §11: numbers first, a pre-release sorts before its release,
// identifiers compared one by one (numeric < alphanumeric), build metadata ignored.
std::strong_ordering compare(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace vaelo::update
