#include "api/media_types.hpp"

#include <array>
#include <utility>

namespace vaelo::server {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
    {"wav", "audio/wav"},   {"mp3", "audio/mpeg"},  {"aiff", "audio/aiff"}, {"aif", "audio/aiff"},
    {"flac", "audio/flac"}, {"m4a", "audio/mp4"},   {"webm", "audio/webm"}, {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},   {"m4v", "video/mp4"},   {"mov", "video/quicktime"}, {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"}, {"png", "image/png"},   {"webp", "image/webp"}, {"gif", "image/gif"},
    {"zip", "application/zip"}, {"json", "application/json"}, {"txt", "text/plain; charset=utf-8"},
}};
}  // namespace

std::string contentTypeFor(std::string_view extension) {
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return std::string(type);
  return "application/octet-stream";
}

bool isAudioExtension(std::string_view e) {
  return e == "wav" || e == "mp3" || e == "aiff" || e == "aif" || e == "flac" || e == "m4a";
}

}  // namespace vaelo::server
