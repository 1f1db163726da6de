#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vaelo::server {

// Content type by lower-case extension; "application/octet-stream" for anything else.
std::string contentTypeFor(std::string_view extension);
bool isAudioExtension(std::string_view extension);  // wav mp3 aiff aif flac m4a

// Audio by its content, from a file's first `kSniffBytes` bytes: "wav", "aiff", "flac", "mp3",
// "m4a", or empty for anything else. The program's upload dialog keeps the same rule; the
// cases both hold are tests/vectors/audio-sniff.json.
inline constexpr size_t kSniffBytes = 12;
std::string_view audioKindOf(std::string_view head);

}  // namespace vaelo::server
