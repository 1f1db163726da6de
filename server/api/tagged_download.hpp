#pragma once
// Downloads that carry the catalogue's facts. An address that hands out a track's audio for
// download adds `tagQuery(…)`: which track's facts go in and which parts of them (credits,
// release details: a share gives only what its scope includes), signed with the object's key
// so no one can pour another track's facts into a file. The download then serves a tagged copy,
// made once per object and version of the facts and kept under the data folder; the stored
// object is never touched. Without the query, or when TagLib cannot write the file, the
// stored file is sent as it is.
#include "app.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::server {

struct TagGrant {
  std::string trackUid;
  bool credits = true;
  bool releaseInfo = true;
  std::string shareSlug;  // the comment links the share instead of the library
};

// Everything the catalogue knows: the owner's own downloads.
inline TagGrant fullFacts(std::string trackUid) {
  TagGrant g;
  g.trackUid = std::move(trackUid);
  return g;
}
// Title, artist, artwork and analysis only: an attachment carries no credits or release details.
inline TagGrant basicFacts(std::string trackUid) {
  TagGrant g = fullFacts(std::move(trackUid));
  g.credits = g.releaseInfo = false;
  return g;
}

// "&tag=…&tagsig=…" to append to the download address of `key`.
std::string tagQuery(const App& app, std::string_view key, const TagGrant& grant);
// The tagged copy to send for a download of `key`, or none to send the stored file.
std::optional<std::filesystem::path> taggedDownload(App& app, std::string_view key, std::string_view tag,
                                                    std::string_view signature);

}  // namespace vaelo::server
