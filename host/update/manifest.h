#pragma once
// The release manifest the service publishes at "/downloads/latest.json": which version is
// current, when it was published, and where each platform's signed archive lives.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "update/semver.h"

namespace vaelo::update {

// The platform this program installs for: "<os>-<arch>-<kind>" is looked up first, then "<os>-<arch>".
struct PlatformTarget {
  std::string os;    // "linux", "darwin"
  std::string arch;  // "x86_64", "aarch64"
  std::string kind;  // package kind, "app"
  static PlatformTarget current();
};

struct PlatformEntry {
  std::string url;
  std::string signature;  // base64 of the whole minisign signature file
};

struct UpdateManifest {
  std::string versionText;
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pubDate;  // checked to be RFC 3339, kept as received
  nlohmann::json raw;                  // the manifest as received
};

// Throws UpdateError on anything that is not a usable manifest.
UpdateManifest parseManifest(std::string_view body);

// The entry for `target`: the platform table when present, else the top-level url/signature.
// Throws UpdateError with the service's exact wording when the url or the signature is missing.
PlatformEntry platformEntry(const UpdateManifest& manifest, const PlatformTarget& target);

// RFC 3339 date-time: "2024-05-01T12:30:00Z", optional fraction, "Z" or a "+hh:mm" offset.
bool isRfc3339(std::string_view text);

}  // namespace vaelo::update
