#pragma once
// Audio arriving as a new track, version or alternate: from an object the client stored
// through a presigned PUT (JSON with blobUrl = its key) or from a multipart "file".
#include "api/access.hpp"
#include "http/context.hpp"

#include <optional>
#include <string>

namespace vaelo::server {

struct StoredAudio {
  std::string key;       // member-scoped object key
  std::string filename;  // as the member named it
  std::string format;    // extension in upper case ("WAV")
  uint64_t size = 0;
};

// From {blobUrl, filename?} (filename defaults to the key's name) or a multipart "file".
// `audioOnly` refuses extensions outside the audio list (alternates may also be zips).
StoredAudio takeUpload(Context& ctx, const std::string& prefix, bool audioOnly);
// The duration a client measured, or one read from a WAV header, or 0.
double durationOf(App& app, const StoredAudio& audio, std::optional<double> measured);
// Inserts a new track for the stored audio and returns its row id.
int64_t createTrack(Connection& db, const Scope& scope, const Member& member, const StoredAudio& audio,
                    double duration, const std::optional<std::string>& peaks);

}  // namespace vaelo::server
