#pragma once
#include <string>
#include <string_view>

namespace vaelo::server {

// Content type by lower-case extension; "application/octet-stream" for anything else.
std::string contentTypeFor(std::string_view extension);
bool isAudioExtension(std::string_view extension);  // wav mp3 aiff aif flac m4a

}  // namespace vaelo::server
