/*
 * Writes a TrackFacts record into a copy of an audio file through TagLib, choosing the tag kind by
 * the concrete file class TagLib opens rather than by the extension. writeTaggedCopy copies the
 * file, then tagFile dispatches to a per-format writer. The ID3v2, Xiph and MP4 writers all start
 * from the one property map built by propertiesOf and then add what that map cannot hold, such as
 * pictures, a numeric tempo atom or RIFF INFO fields. Any failure, including an exception from
 * TagLib, ends with the copy removed and false returned.
 */
#include "domain/tagging.hpp"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <system_error>

namespace vaelo::server {

namespace {

TagLib::String utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// Each value becomes its own entry, so two composers stay two values instead of one joined string.
TagLib::StringList list(const std::vector<std::string>& values) {
  TagLib::StringList out;
  for (const auto& v : values) out.append(utf8(v));
  return out;
}

// Tags carry whole beats: 127.6 rounds to 128 and is written "128", and 127.5 rounds away from
// zero to "128" as well.
std::string bpmText(double bpm) { return std::to_string(static_cast<long>(std::lround(bpm))); }

// The same names map to ID3v2 frames (TKEY, TPUB, TSRC, TCOM, TEXT …), Vorbis comments and
// MP4 atoms inside TagLib; each format's writer adds what the names cannot carry.
TagLib::PropertyMap propertiesOf(const TrackFacts& f) {
  TagLib::PropertyMap p;
  // Empty text fields are left out of the map rather than written as empty values.
  auto put = [&](const char* name, const std::string& value) {
    if (!value.empty()) p.replace(name, TagLib::StringList(utf8(value)));
  };
  put("TITLE", f.title);
  put("ARTIST", f.artist);
  put("ALBUM", f.album);
  put("DATE", f.releaseDate);
  put("GENRE", f.genre);
  put("ISRC", f.isrc);
  put("INITIALKEY", f.key);
  put("LABEL", f.label);
  put("COPYRIGHT", f.copyright);
  put("COMMENT", f.comment);
  // A missing, zero or negative tempo writes no BPM.
  if (f.bpm && *f.bpm > 0) put("BPM", bpmText(*f.bpm));
  if (!f.composers.empty()) p.replace("COMPOSER", list(f.composers));
  if (!f.lyricists.empty()) p.replace("LYRICIST", list(f.lyricists));
  return p;
}

void writeId3(TagLib::ID3v2::Tag* tag, const TrackFacts& f) {
  tag->setProperties(propertiesOf(f));
  // Every existing picture frame is dropped first, so a copy never holds both an old cover and the
  // new one, and a track without artwork leaves the copy with none.
  tag->removeFrames("APIC");
  if (f.artwork.empty()) return;
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;  // the tag owns its frames
  frame->setMimeType(f.artworkMime);
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(TagLib::ByteVector(f.artwork.data(), static_cast<unsigned>(f.artwork.size())));
  tag->addFrame(frame);
}

// RIFF INFO holds a few plain fields; programs that read only INFO still find the basics.
void writeInfo(TagLib::RIFF::Info::Tag* info, const TrackFacts& f) {
  auto field = [&](const char* id, const std::string& value) {
    // Only non-empty values are set, so an empty field keeps whatever INFO text the copy already
    // had.
    if (!value.empty()) info->setFieldText(id, utf8(value));
  };
  field("INAM", f.title);
  field("IART", f.artist);
  field("IPRD", f.album);
  field("ICRD", f.releaseDate);
  field("IGNR", f.genre);
  field("ICOP", f.copyright);
  field("ICMT", f.comment);
  field("ISRC", f.isrc);
}

TagLib::FLAC::Picture* flacPicture(const TrackFacts& f) {
  auto* pic = new TagLib::FLAC::Picture;  // handed to the comment or file, which owns it
  pic->setType(TagLib::FLAC::Picture::FrontCover);
  pic->setMimeType(f.artworkMime);
  pic->setData(TagLib::ByteVector(f.artwork.data(), static_cast<unsigned>(f.artwork.size())));
  return pic;
}

void writeXiph(TagLib::Ogg::XiphComment* tag, const TrackFacts& f) {
  tag->setProperties(propertiesOf(f));
  // As with ID3, old pictures are removed before the new one is added.
  tag->removeAllPictures();
  if (!f.artwork.empty()) tag->addPicture(flacPicture(f));
}

void writeMp4(TagLib::MP4::Tag* tag, const TrackFacts& f) {
  tag->setProperties(propertiesOf(f));
  // Besides the property map, the key is also set on the freeform iTunes atom and the tempo on the
  // integer tmpo atom, rounded the same way as bpmText.
  if (!f.key.empty()) tag->setItem("----:com.apple.iTunes:initialkey", TagLib::StringList(utf8(f.key)));
  if (f.bpm && *f.bpm > 0) tag->setItem("tmpo", TagLib::MP4::Item(static_cast<int>(std::lround(*f.bpm))));
  if (!f.artwork.empty()) {
    // Only "image/png" is marked PNG; every other MIME type, including an empty one, is labelled
    // JPEG.
    auto format = f.artworkMime == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
    TagLib::MP4::CoverArtList art;
    art.append(TagLib::MP4::CoverArt(format, TagLib::ByteVector(f.artwork.data(), static_cast<unsigned>(f.artwork.size()))));
    // Setting covr replaces the whole cover list with this one image; without artwork the existing
    // covr item is left as it was.
    tag->setItem("covr", art);
  }
}

bool tagFile(const std::filesystem::path& path, const TrackFacts& f) {
  // The second argument tells TagLib not to read audio properties, since only tags are written.
  TagLib::FileRef ref(path.c_str(), false);
  if (ref.isNull() || !ref.file()->isValid()) return false;
  auto* file = ref.file();
  // Each branch returns the result of save, so false also covers a file TagLib opened but could
  // not write.
  if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file)) {
    writeId3(mp3->ID3v2Tag(true), f);
    return mp3->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4);
  }
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
    // WAV gets both an ID3v2 chunk and RIFF INFO, and save is asked for all tags so that both land
    // in the file.
    writeId3(wav->ID3v2Tag(), f);
    writeInfo(wav->InfoTag(), f);
    return wav->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4);
  }
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
    writeId3(aiff->tag(), f);
    return aiff->save(TagLib::ID3v2::v4);
  }
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    // FLAC keeps its text in the Vorbis comment, created if absent, but its pictures as file-level
    // picture blocks, so it does not go through writeXiph.
    flac->xiphComment(true)->setProperties(propertiesOf(f));
    flac->removePictures();
    if (!f.artwork.empty()) flac->addPicture(flacPicture(f));
    return flac->save();
  }
  if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
    writeXiph(vorbis->tag(), f);
    return vorbis->save();
  }
  if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
    writeXiph(opus->tag(), f);
    return opus->save();
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
    if (!mp4->hasMP4Tag() && !mp4->tag()) return false;
    writeMp4(mp4->tag(), f);
    return mp4->save();
  }
  // An opened file of any class not handled above is reported as not taggable.
  return false;
}

}  // namespace

bool taggableFormat(std::string_view ext) {
  // The comparison is exact, so the extension must come without a dot and in lower case: "MP3" or
  // ".mp3" returns false.
  for (auto known : {"mp3", "wav", "aif", "aiff", "flac", "ogg", "oga", "opus", "m4a", "mp4", "aac"})
    if (ext == known) return true;
  return false;
}

bool writeTaggedCopy(const std::filesystem::path& source, const std::filesystem::path& target, const TrackFacts& facts) {
  std::error_code ec;
  // An existing file at target is overwritten, and a failed copy returns false before TagLib is
  // touched.
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return false;
  bool written = false;
  // Exceptions from TagLib count as a failed write, so the caller always gets a plain bool.
  try {
    written = tagFile(target, facts);
  } catch (...) {
    written = false;
  }
  // The partly tagged copy is removed; if that removal fails, the error lands in ec and is not
  // reported.
  if (!written) std::filesystem::remove(target, ec);
  return written;
}

}  // namespace vaelo::server
