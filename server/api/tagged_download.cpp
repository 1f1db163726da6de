/*
 * Builds and serves download copies of a track's audio with the catalogue's facts written into the
 * file. tagQuery packs a TagGrant into text and signs it against the object key. taggedDownload
 * checks that signature, parses the grant back, loads the facts from the tracks table and looks
 * for a cached copy under the data folder, named by hashes of the key, the grant and the facts. On
 * a miss it drops older copies for the same key and grant, reads the artwork, writes a new copy
 * beside its final name and renames it into place. Any failed step gives no path, so the caller
 * sends the stored file.
 */
#include "api/tagged_download.hpp"

#include "domain/tagging.hpp"
#include "domain/fields.hpp"
#include "util/util.hpp"

#include <build_settings.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <system_error>

namespace vaelo::server {

namespace {

// Purpose passed to the presigner both when signing in tagQuery and when checking in
// taggedDownload, so the two computations match.
constexpr std::string_view kPurpose = "tag";

// Writes the grant as "uid~flags~slug", where flags holds "c" for credits and "r" for release
// info: uid "trk_1" with credits only and no share gives "trk_1~c~".
std::string describe(const TagGrant& g) {
  return g.trackUid + "~" + (g.credits ? "c" : "") + (g.releaseInfo ? "r" : "") + "~" + g.shareSlug;
}

// Reverses describe by splitting at the first two '~': the uid is everything before the first, and
// the slug is everything after the second. "trk_1~c~" gives a=5, b=7 and flags "c", so credits are
// on, release info is off and the slug is empty. Text with fewer than two '~' gives none.
std::optional<TagGrant> parse(std::string_view text) {
  auto a = text.find('~');
  if (a == std::string_view::npos) return std::nullopt;
  auto b = text.find('~', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  TagGrant g;
  g.trackUid = std::string(text.substr(0, a));
  auto flags = text.substr(a + 1, b - a - 1);
  g.credits = flags.find('c') != std::string_view::npos;
  g.releaseInfo = flags.find('r') != std::string_view::npos;
  g.shareSlug = std::string(text.substr(b + 1));
  return g;
}

std::string publicOrigin() { return std::string(settings::kServiceOrigin); }

// The role is taken by value because it is rewritten: it is trimmed and lowered in ASCII, so "
// Songwriter " matches "songwriter".
bool roleIn(std::string role, std::initializer_list<std::string_view> names) {
  role = lowerAscii(trimJs(role));
  for (auto n : names)
    if (role == n) return true;
  return false;
}

// The facts to write plus the stored artwork's object key; the artwork bytes are read only when a
// new copy is made.
struct LoadedFacts {
  TrackFacts facts;
  std::optional<std::string> artworkKey;
};

// Reads one track row by uid, and no row gives none. Title, artist, BPM and key always go in.
// Release details and the album go in only when the grant allows them; the album is the first
// release vaelo, by id, of the owner that lists the track. Credits go in only when the grant
// allows them. JSON is parsed without exceptions, so unparsable text or wrong-typed members give
// empty fields, not an error.
std::optional<LoadedFacts> loadFacts(Connection& db, const TagGrant& g) {
  auto& st = db.prepare(
      "SELECT t.title, t.artist_name, t.bpm, t.musical_key, t.scale, t.release_info, t.credits, t.artwork_key, "
      "(SELECT v.name FROM vaelos v WHERE v.kind = 'release' AND v.owner_id = t.owner_id AND "
      "EXISTS (SELECT 1 FROM json_each(v.track_ids) WHERE value = t.uid) ORDER BY v.id LIMIT 1) "
      "FROM tracks t WHERE t.uid = ?");
  st.bind(g.trackUid);
  if (!st.step()) return std::nullopt;
  LoadedFacts out;
  auto& f = out.facts;
  f.title = st.text(0);
  f.artist = st.text(1);
  if (!st.isNull(2)) f.bpm = st.real(2);
  if (!st.isNull(3)) {
    // ID3's TKEY form: "Am" for A minor, "Eb" for E-flat major.
    f.key = st.text(3) + (!st.isNull(4) && lowerAscii(st.text(4)) == "minor" ? "m" : "");
  }
  if (g.releaseInfo && !st.isNull(5)) {
    auto info = nlohmann::json::parse(st.view(5), nullptr, false);
    auto field = [&](const char* name) {
      return info.is_object() && info.contains(name) && info[name].is_string() ? info[name].get<std::string>() : "";
    };
    f.releaseDate = field("releaseDate");
    f.genre = field("primaryGenre");
    f.isrc = field("isrc");
    f.label = field("label");
    f.copyright = field("copyright");
    if (!st.isNull(8)) f.album = st.text(8);
  }
  if (g.credits && !st.isNull(6)) {
    auto credits = nlohmann::json::parse(st.view(6), nullptr, false);
    if (credits.is_array())
      for (const auto& c : credits) {
        // Entries that are not objects or lack a string name are skipped. A non-string role counts
        // as none, so that person lands in neither list.
        if (!c.is_object() || !c.value("name", nlohmann::json()).is_string()) continue;
        auto name = c["name"].get<std::string>();
        auto role = c.value("role", nlohmann::json("")).is_string() ? c["role"].get<std::string>() : "";
        if (name.empty()) continue;
        // Roles such as "songwriter" or "composer/lyricist" match both checks, so one name can go
        // into both composers and lyricists.
        if (roleIn(role, {"composer", "songwriter", "writer", "composer/lyricist"})) f.composers.push_back(name);
        if (roleIn(role, {"lyricist", "songwriter", "lyrics", "composer/lyricist"})) f.lyricists.push_back(name);
      }
  }
  // The comment links the share when the grant carries a slug, otherwise the library, on the
  // service's public origin.
  f.comment = g.shareSlug.empty() ? "vaelo · " + publicOrigin() + "/library"
                                  : "vaelo · " + publicOrigin() + "/s/" + g.shareSlug;
  if (!st.isNull(7)) out.artworkKey = st.text(7);
  st.reset();
  return out;
}

// The facts as one text: its hash names the version of the facts a cached copy was made for.
std::string factsText(const LoadedFacts& l) {
  const auto& f = l.facts;
  // The member order is fixed, so equal facts always give equal text. The artwork key is included,
  // so replacing the artwork also makes a new version.
  nlohmann::json j = {f.title, f.artist, f.album, f.releaseDate, f.genre, f.isrc, f.key, f.label, f.copyright,
                      f.comment, f.bpm ? nlohmann::json(*f.bpm) : nlohmann::json(), f.composers, f.lyricists,
                      l.artworkKey.value_or("")};
  return j.dump();
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which
// imageMime then rejects.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Recognises PNG and JPEG by their leading signature bytes. Any other content gives empty, and the
// artwork is then left out of the copy.
std::string imageMime(std::string_view bytes) {
  if (bytes.size() > 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (bytes.size() > 3 && bytes.substr(0, 3) == std::string_view("\xff\xd8\xff", 3)) return "image/jpeg";
  return {};
}

}  // namespace

// The grant text is URL-encoded for the address, while the signature is made over the unencoded
// text.
std::string tagQuery(const App& app, std::string_view key, const TagGrant& grant) {
  auto text = describe(grant);
  return "&tag=" + urlEncode(text) + "&tagsig=" + app.presigner.signature(kPurpose, key, 0, text);
}

std::optional<std::filesystem::path> taggedDownload(App& app, std::string_view key, std::string_view tag,
                                                    std::string_view signature) {
  // The cheapest checks run first: an empty tag or a format that can't be tagged ends here, before
  // any signature or database work.
  if (tag.empty()) return std::nullopt;
  auto ext = ObjectStore::extensionOf(key);
  if (!taggableFormat(ext)) return std::nullopt;
  // The signature is compared in constant time and checked before the text is parsed or any facts
  // are read.
  if (!constantTimeEquals(app.presigner.signature(kPurpose, key, 0, tag), signature)) return std::nullopt;
  auto grant = parse(tag);
  if (!grant) return std::nullopt;
  std::optional<LoadedFacts> loaded;
  {
    auto db = app.db.lease();
    loaded = loadFacts(*db, *grant);
  }
  if (!loaded) return std::nullopt;

  // One copy per object and grant; its name ends in the facts' version, so an edit makes a new
  // one and the old is dropped, and a new object (a new version of the track) has a new key.
  auto dir = app.config.dataDir / "tagged";
  // The stem is the first 32 hex digits of SHA-256 over the key and the tag, one per object and
  // grant. The version is 16 hex digits over factsText. Together they give a name such as
  // "<stem>-<version>.mp3".
  auto stem = sha256Hex(std::string(key) + "\n" + std::string(tag)).substr(0, 32);
  auto version = sha256Hex(factsText(*loaded)).substr(0, 16);
  auto path = dir / (stem + "-" + version + "." + ext);
  std::error_code ec;
  // When a copy for this version already exists, it is served without rewriting. An error from
  // exists counts as a miss.
  if (std::filesystem::exists(path, ec)) return path;

  std::filesystem::create_directories(dir, ec);
  // Every file whose name starts with the stem and "-" belongs to the same object and grant, so
  // all of them are removed before the new copy is written. Errors from the listing and the
  // removals are ignored.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    auto name = entry.path().filename().string();
    if (name.starts_with(stem + "-")) std::filesystem::remove(entry.path(), ec);
  }
  // Artwork goes in only when its bytes read as PNG or JPEG.
  if (loaded->artworkKey) {
    auto bytes = readAll(app.objects.pathOf(*loaded->artworkKey));
    auto mime = imageMime(bytes);
    if (!mime.empty()) {
      loaded->facts.artwork = std::move(bytes);
      loaded->facts.artworkMime = mime;
    }
  }
  // Written beside its final name and renamed, so a download running at the same time never
  // reads half a copy.
  auto partial = dir / (stem + "-" + version + "." + std::to_string(::getpid()) + "-" + newId("tmp") + "." + ext);
  // When writeTaggedCopy fails, no path is returned and the caller sends the stored file.
  if (!writeTaggedCopy(app.objects.pathOf(key), partial, loaded->facts)) return std::nullopt;
  // If the rename fails, the partial file is removed and none is returned.
  std::filesystem::rename(partial, path, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return std::nullopt;
  }
  return path;
}

}  // namespace vaelo::server
