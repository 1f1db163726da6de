/*
 * Maps file extensions to HTTP content types and recognises audio formats from a file's leading
 * bytes. contentTypeFor scans a fixed table, so a lookup matches only the exact spelling listed.
 * audioKindOf trims its input to kSniffBytes and then tries the container signatures in a fixed
 * order.
 */
#include "api/media_types.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vaelo::server {

namespace {
// Several extensions share one type: aif and aiff both give audio/aiff, and m4v and mp4 both give
// video/mp4. m4a gives audio/mp4, which keeps it on the audio side.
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
  // Empty and unknown extensions fall through to the generic binary type.
  return "application/octet-stream";
}

bool isAudioExtension(std::string_view e) {
  return e == "wav" || e == "mp3" || e == "aiff" || e == "aif" || e == "flac" || e == "m4a";
}

namespace {
// Clamping the offset keeps substr from throwing when the offset is past the end, so a short
// buffer simply fails the match.
bool at(std::string_view b, size_t offset, std::string_view text) { return b.substr(std::min(offset, b.size())).starts_with(text); }
unsigned byte(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }

bool isId3(std::string_view b) {
  // Follows the ID3v2 header layout. The version byte must be 2 to 4, and the four size bytes at 6
  // to 9 must each have their high bit clear.
  if (!at(b, 0, "ID3") || b.size() < 10 || byte(b, 3) < 2 || byte(b, 3) > 4) return false;
  for (size_t i = 6; i < 10; ++i)
    if (byte(b, i) >= 0x80) return false;
  return true;
}

bool isMpegFrame(std::string_view b) {
  // Needs the 11-bit frame sync of an MPEG audio header. The check below then rejects the version,
  // layer, bitrate and sample-rate codes that the standard marks as reserved or invalid.
  if (b.size() < 4 || byte(b, 0) != 0xff || (byte(b, 1) & 0xe0) != 0xe0) return false;
  unsigned version = (byte(b, 1) >> 3) & 3, layer = (byte(b, 1) >> 1) & 3;
  unsigned bitrate = byte(b, 2) >> 4, rate = (byte(b, 2) >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 0xf && rate != 3;
}
}  // namespace

std::string_view audioKindOf(std::string_view head) {
  // With 12 bytes, "WAVE" and "AIFF" at offset 8 and "ftyp" at offset 4 all fit exactly. Anything
  // past byte 12 is never looked at.
  auto b = head.substr(0, kSniffBytes);
  if ((at(b, 0, "RIFF") || at(b, 0, "RF64")) && at(b, 8, "WAVE")) return "wav";
  if (at(b, 0, "FORM") && (at(b, 8, "AIFF") || at(b, 8, "AIFC"))) return "aiff";
  if (at(b, 0, "fLaC")) return "flac";
  if (isId3(b) || isMpegFrame(b)) return "mp3";
  if (at(b, 4, "ftyp")) return "m4a";
  return {};
}

}  // namespace vaelo::server
