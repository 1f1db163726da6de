// Track uploads: the presigned address for the direct path, the finalize call that turns the
// stored object into a track, and the one-request multipart path.
#include "api/uploads.hpp"

#include "api/media_types.hpp"
#include "api/routes.hpp"
#include "domain/track_fields.hpp"
#include "api/track_json.hpp"
#include "http/error.hpp"
#include "http/json_in.hpp"
#include "util/util.hpp"

#include <cstring>
#include <fstream>

namespace vaelo::server {

namespace {

// Duration from a plain PCM WAV header, when the client did not measure one.
double wavDuration(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char riff[12];
  // Only a file that starts with a RIFF header of type WAVE is read. Anything else, or a short
  // read, gives 0.
  if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return 0;
  uint32_t byteRate = 0;
  // Walks at most 64 chunks, each an 8-byte id and size. Chunks are padded to an even length,
  // hence the added size & 1.
  for (int guard = 0; guard < 64; ++guard) {
    char header[8];
    if (!in.read(header, 8)) return 0;
    uint32_t size;
    std::memcpy(&size, header + 4, 4);
    if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
      char fmt[16];
      if (!in.read(fmt, 16)) return 0;
      // The byte rate sits at offset 8 of the fmt body, and the rest of that chunk is skipped.
      std::memcpy(&byteRate, fmt + 8, 4);
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(header, "data", 4) == 0) {
      // The duration is data bytes over the byte rate: 1,764,000 bytes at 176,400 bytes per second
      // is 10 s. A data chunk seen before any fmt chunk gives 0.
      return byteRate ? static_cast<double>(size) / byteRate : 0;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return 0;
}

// Takes the last path segment without its extension, so "dir/Take 3.wav" gives "Take 3". With no
// slash, find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole name. A leading dot
// is kept, so ".wav" stays ".wav". An empty result becomes "Untitled".
std::string titleFromFilename(const std::string& filename) {
  auto name = filename.substr(filename.find_last_of("/\\") + 1);
  auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  name = trimJs(name);
  return name.empty() ? "Untitled" : name;
}

void presign(Context& ctx) {
  // The client's key is placed under the member's own key space, and the answer echoes the
  // client's text rather than the full key.
  auto key = ObjectStore::memberKey(ctx.me().id, ctx.fields().requireText("key", 400));
  // Stored files never change, so a key already in use can't be written again.
  if (ctx.app.objects.exists(key)) throw HttpError(409, "That storage key is already in use; choose another.");
  ctx.send({{"url", ctx.origin() + ctx.app.presigner.uploadPath(key)}, {"key", ctx.fields().requireText("key", 400)}});
}

void finalize(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto f = ctx.createFields();
  // The finalize body names an object that is already stored (see takeUpload). The peaks and the
  // measured duration are optional.
  auto audio = takeUpload(ctx, "audio", true);
  auto measured = f.number("durationSeconds");
  std::optional<std::string> peaks;
  if (auto* p = f.value("peaks"); p && !p->is_null()) peaks = peaksJson(*p);
  auto db = ctx.app.db.lease();
  auto id = createTrack(*db, scope, ctx.me(), audio, durationOf(ctx.app, audio, measured), peaks);
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

void multipartUpload(Context& ctx) {
  auto scope = scopeOf(ctx);
  auto audio = takeUpload(ctx, "audio", true);
  auto& form = ctx.form();
  std::optional<std::string> peaks;
  // In the multipart path, peaks arrive as JSON text in a form field and are parsed here. A blank
  // field means none.
  if (const auto* p = form.text("peaks"); p && !p->empty()) {
    auto parsed = parseOutsideJson(*p, "“peaks”");
    if (parsed.is_discarded()) badRequest("“peaks” must be the JSON text of a list of numbers.");
    peaks = peaksJson(parsed);
  }
  std::optional<double> measured;
  if (const auto* d = form.text("duration"); d && !d->empty()) {
    try {
      // std::stod throws when the text has no leading number, and any throw becomes a 400. Leading
      // digits are enough, so "12.5s" reads as 12.5.
      measured = std::stod(*d);
    } catch (...) {
      badRequest("“duration” must be a number.");
    }
  }
  auto db = ctx.app.db.lease();
  auto id = createTrack(*db, scope, ctx.me(), audio, durationOf(ctx.app, audio, measured), peaks);
  ctx.sendJsonText(trackAnswer(*db, ctx.app, ctx.origin(), scope, id));
}

}  // namespace

StoredAudio takeUpload(Context& ctx, const std::string& prefix, bool audioOnly) {
  StoredAudio audio;
  // With audioOnly, only audio extensions pass; otherwise zip passes too. An empty extension is
  // always refused with 415.
  auto checkExtension = [&](const std::string& ext) {
    if (ext.empty() || (audioOnly ? !isAudioExtension(ext) : !(isAudioExtension(ext) || ext == "zip")))
      throw HttpError(415, "That file type is not supported: use WAV, MP3, AIFF, FLAC or M4A.");
  };
  if (ctx.isMultipart()) {
    // Multipart: the part "file" is moved into the store under a fresh key, and a failed move
    // answers 507.
    auto* file = ctx.form().file("file");
    if (!file) badRequest("The form needs the audio file in the part “file”.");
    if (file->size == 0) badRequest("The file is empty.");
    auto ext = ObjectStore::extensionOf(file->filename);
    checkExtension(ext);
    audio.key = ObjectStore::newKey(ctx.me().id, prefix, ext);
    if (!ctx.app.objects.adopt(file->temp, audio.key)) throw HttpError(507, "The server could not store the file.");
    file->temp.clear();
    audio.filename = file->filename;
    audio.size = file->size;
    audio.format = ext;
  } else {
    // JSON body: the object was uploaded earlier through a presigned address, so its size comes
    // from the store. A missing object and an empty one both answer 400.
    auto f = ctx.createFields();
    auto blob = f.requireText("blobUrl", 400);
    audio.key = ObjectStore::memberKey(ctx.me().id, blob);
    auto size = ctx.app.objects.size(audio.key);
    if (!size) badRequest("Nothing was uploaded under that storage key.");
    if (*size == 0) badRequest("The uploaded file is empty.");
    audio.size = *size;
    audio.filename = trimJs(f.text("filename", 500).value_or(""));
    // Without a filename, the last segment of the blob key is used.
    if (audio.filename.empty()) audio.filename = blob.substr(blob.rfind('/') + 1);
    audio.format = ObjectStore::extensionOf(blob);
    checkExtension(audio.format);
  }
  // The format is stored upper-case, so "wav" becomes "WAV", which durationOf relies on.
  for (auto& c : audio.format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return audio;
}

double durationOf(App& app, const StoredAudio& audio, std::optional<double> measured) {
  // A client-measured duration is used when it falls in [0, 86400) seconds. Otherwise a WAV file
  // is measured from its header, and every other format gets 0.
  if (measured && *measured >= 0 && *measured < 24 * 3600) return *measured;
  if (audio.format == "WAV") return wavDuration(app.objects.pathOf(audio.key));
  return 0;
}

int64_t createTrack(Connection& db, const Scope& scope, const Member& member, const StoredAudio& audio,
                    double duration, const std::optional<std::string>& peaks) {
  // A new track starts with status 'demo' and analysis 'pending'. It is titled from the file name
  // and credited to the member's display name, or "Unknown" when that is empty.
  auto uid = newId("trk");
  auto now = nowIso();
  auto artist = member.displayName.empty() ? std::string("Unknown") : member.displayName;
  db.prepare(
        "INSERT INTO tracks (uid, owner_id, workspace_id, title, artist_name, status, added_at, duration_seconds, "
        "file_format, file_size_bytes, audio_key, artwork, peaks, analysis_status, updated_at) "
        "VALUES (?, ?, ?, ?, ?, 'demo', ?, ?, ?, ?, ?, ?, ?, 'pending', ?)")
      .bind(uid, scope.memberId, scope.workspaceId, titleFromFilename(audio.filename), artist, now, duration,
            audio.format, audio.size, audio.key, paletteFor(uid), peaks, now)
      .run();
  // Returns the new row id, which the callers pass to trackAnswer.
  return db.lastInsertRowId();
}

void registerUploadRoutes(Router& r) {
  r.post("/api/tracks/r2-presign", presign);
  // finalize and the multipart upload are marked idempotent; presign is not.
  r.post("/api/tracks/finalize", finalize, {.idempotent = true});
  r.post("/api/tracks/upload", multipartUpload, {.multipart = true, .idempotent = true});
}

}  // namespace vaelo::server
