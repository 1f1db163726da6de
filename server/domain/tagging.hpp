#pragma once
// The catalogue's facts written into a downloaded audio file with TagLib. Only a copy is ever
// tagged: the stored object stays byte for byte as uploaded, and TagLib rewrites tag chunks and
// frames, never the audio frames. A file TagLib cannot open or write is reported, so the caller
// sends the stored file as it is rather than a broken one.
//
// Per format: MP3 an ID3v2.4 tag; WAV an ID3v2.4 "id3 " chunk plus RIFF INFO; AIFF an ID3v2.4
// "ID3 " chunk; FLAC, Ogg Vorbis and Opus Vorbis comments with a picture block; M4A/AAC MP4 atoms.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vaelo::server {

struct TrackFacts {
  std::string title, artist, album, releaseDate, genre, isrc, key, label, copyright, comment;
  std::optional<double> bpm;
  std::vector<std::string> composers, lyricists;
  std::string artwork;      // image bytes; empty: none
  std::string artworkMime;  // "image/jpeg", "image/png"
};

// Copies `source` to `target` (whose extension names the format) and writes the facts into
// the copy. False, with no file at `target`, when TagLib cannot write this kind of file.
bool writeTaggedCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                     const TrackFacts& facts);
// True when the extension is one the tagger writes.
bool taggableFormat(std::string_view extension);

}  // namespace vaelo::server
