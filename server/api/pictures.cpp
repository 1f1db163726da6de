/*
 * Checks and stores the picture of a request. A multipart part named "file" is checked for size,
 * identified by its first bytes and moved into the object store under a new key. A JSON request
 * instead names an object already in storage, which goes through the same size and type checks
 * before its key is returned. Type detection uses only the leading signature, and readHead
 * supplies at most 16 bytes of a file for it.
 */
#include "api/pictures.hpp"

#include "http/error.hpp"

#include <fstream>

namespace vaelo::server {

namespace {

// Reads up to 16 bytes. A shorter or unreadable file gives fewer bytes, down to an empty string,
// which pictureType answers with "".
std::string readHead(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // gcount is the number of bytes actually read, so the buffer is trimmed to drop unread zeros.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

std::string pictureType(std::string_view h) {
  if (h.size() >= 3 && h.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (h.size() >= 8 && h.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "png";
  if (h.size() >= 6 && (h.substr(0, 6) == "GIF87a" || h.substr(0, 6) == "GIF89a")) return "gif";
  // WebP needs 12 bytes because its second marker starts at offset 8, after a four-byte field that
  // is not compared.
  if (h.size() >= 12 && h.substr(0, 4) == "RIFF" && h.substr(8, 4) == "WEBP") return "webp";
  return "";
}

std::string storePicture(Context& ctx, std::string_view prefix) {
  const auto& member = ctx.me();
  if (ctx.isMultipart()) {
    auto* file = ctx.form().file("file");
    if (!file) throw HttpError(400, "The form needs a picture in the part “file”.");
    if (file->size == 0) throw HttpError(400, "The picture is empty.");
    if (file->size > kMaxPictureBytes) throw HttpError(413, "The picture is too large (25 MB at most).");
    auto type = pictureType(readHead(file->temp));
    if (type.empty()) throw HttpError(415, "That file is not a JPEG, PNG, WebP or GIF picture.");
    auto key = ObjectStore::newKey(member.id, prefix, type);
    // A failed adopt is a server-side failure, not the client's, hence 500.
    if (!ctx.app.objects.adopt(file->temp, key)) throw HttpError(500, "The server could not store the picture.");
    file->temp.clear();
    return key;
  }
  auto fields = ctx.fields();
  auto blob = fields.requireText("blobUrl");
  auto key = ObjectStore::memberKey(member.id, blob);
  auto size = ctx.app.objects.size(key);
  // No size means nothing is stored under the key.
  if (!size) throw HttpError(400, "Nothing was uploaded under that storage key.");
  if (*size > kMaxPictureBytes) throw HttpError(413, "The picture is too large (25 MB at most).");
  if (pictureType(readHead(ctx.app.objects.pathOf(key))).empty())
    throw HttpError(415, "That file is not a JPEG, PNG, WebP or GIF picture.");
  return key;
}

}  // namespace vaelo::server
