// Presigned object reads (audio, artwork, voice notes, downloads) with byte ranges, and the
// presigned PUT that stores an upload. Neither takes a key: the signature is the permission.
#include "api/media_types.hpp"
#include "api/routes.hpp"
#include "api/tagged_download.hpp"
#include "http/error.hpp"
#include "util/disk_full.hpp"
#include "util/util.hpp"

#include <charconv>
#include <cstdio>
#include <memory>

namespace vaelo::server {

namespace {

// Both bounds are inclusive byte offsets.
struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

enum class RangeKind { None, Satisfiable, Unsatisfiable };

// One "bytes=" range as media elements send it. Several ranges, or syntax we don't read,
// are ignored (the whole object is sent), as HTTP allows.
RangeKind parseRange(const std::string& header, uint64_t size, ByteRange& out) {
  constexpr std::string_view kPrefix = "bytes=";
  if (header.empty() || header.compare(0, kPrefix.size(), kPrefix) != 0) return RangeKind::None;
  std::string rangeText = header.substr(kPrefix.size());
  // Several ranges are not served; the whole object goes out instead.
  if (rangeText.find(',') != std::string::npos) return RangeKind::None;
  auto dash = rangeText.find('-');
  if (dash == std::string::npos) return RangeKind::None;
  auto digits = [](const std::string& s) {
    // At most 19 digits, so stoull can never overflow a 64-bit value.
    if (s.empty() || s.size() > 19) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  std::string a = rangeText.substr(0, dash), b = rangeText.substr(dash + 1);
  // A suffix range "bytes=-500" on a 1000-byte file gives 500 to 999; a suffix longer than the
  // file gives the whole file, and "-0" is unsatisfiable.
  if (a.empty()) {
    if (!digits(b)) return RangeKind::None;
    uint64_t n = std::stoull(b);
    if (n == 0 || size == 0) return RangeKind::Unsatisfiable;
    out.first = n >= size ? 0 : size - n;
    out.last = size - 1;
    return RangeKind::Satisfiable;
  }
  if (!digits(a) || (!b.empty() && !digits(b))) return RangeKind::None;
  out.first = std::stoull(a);
  // An open end like "bytes=100-" runs to the last byte; on an empty file size - 1 wraps, but the
  // first >= size check still answers Unsatisfiable.
  out.last = b.empty() ? size - 1 : std::stoull(b);
  // A reversed range such as "bytes=5-1" is ignored rather than refused.
  if (!b.empty() && out.last < out.first) return RangeKind::None;
  if (out.first >= size) return RangeKind::Unsatisfiable;
  // An end past the file is clamped: "bytes=0-5000" on 1000 bytes gives 0 to 999.
  if (out.last >= size) out.last = size - 1;
  return RangeKind::Satisfiable;
}

// Without a name the key's last segment is used; the plain filename replaces control bytes,
// quotes, backslashes and non-ASCII with '_', while filename* carries the full UTF-8 name
// percent-encoded.
std::string dispositionName(const std::string& name, const std::string& key) {
  std::string base = name.empty() ? key.substr(key.rfind('/') + 1) : name;
  std::string ascii;
  for (unsigned char c : base) ascii.push_back(c >= 0x20 && c < 0x7f && c != '"' && c != '\\' ? static_cast<char>(c) : '_');
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + urlEncode(base);
}

// The file handle is shared with the content provider, which keeps it open until the response is
// done.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

void serveObject(Context& ctx) {
  const auto& key = ctx.param("key");
  auto name = ctx.query("name").value_or("");
  // The signature covers method, key, expiry and requested file name, so changing any of them
  // breaks it.
  if (!ctx.app.presigner.verify("get", key, ctx.query("exp").value_or(""), name, ctx.query("sig").value_or(""),
                                nowUnix()))
    throw HttpError(403, "This link has expired or is not valid.");
  auto size = ctx.app.objects.size(key);
  if (!size) throw HttpError(404, "That file no longer exists.");
  auto path = ctx.app.objects.pathOf(key);
  // A tagged copy replaces the stored file only when one exists and its size can be read.
  if (ctx.query("download") == "1") {
    if (auto tagged = taggedDownload(ctx.app, key, ctx.query("tag").value_or(""), ctx.query("tagsig").value_or(""))) {
      std::error_code ec;
      auto taggedSize = std::filesystem::file_size(*tagged, ec);
      if (!ec) {
        path = *tagged;
        size = taggedSize;
      }
    }
  }
  std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "rb"), FileCloser{});
  if (!file && path != ctx.app.objects.pathOf(key)) {
    // The kept copy was replaced by a newer one meanwhile: the stored file is never wrong.
    path = ctx.app.objects.pathOf(key);
    size = ctx.app.objects.size(key);
    if (size) file.reset(std::fopen(path.c_str(), "rb"), FileCloser{});
  }
  if (!file || !size) throw HttpError(404, "That file no longer exists.");

  auto& res = ctx.res;
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "private, max-age=86400");
  if (ctx.query("download") == "1") res.set_header("Content-Disposition", dispositionName(name, key));
  ByteRange range{0, *size ? *size - 1 : 0};
  switch (parseRange(ctx.req.get_header_value("Range"), *size, range)) {
    case RangeKind::Unsatisfiable:
      res.set_header("Content-Range", "bytes */" + std::to_string(*size));
      throw HttpError(416, "That range is outside the file.");
    case RangeKind::Satisfiable:
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) +
                                          "/" + std::to_string(*size));
      break;
    case RangeKind::None:
      // A range that was read only in part ("bytes=5-1") leaves nothing of itself behind.
      range = ByteRange{0, *size ? *size - 1 : 0};
      res.status = 200;
      break;
  }
  uint64_t length = *size ? range.last - range.first + 1 : 0;
  uint64_t start = range.first;
  auto type = contentTypeFor(ObjectStore::extensionOf(key));
  // Each call seeks to start + offset and sends up to 64 KiB; a read of zero bytes ends the
  // stream.
  res.set_content_provider(length, type, [file, start](size_t offset, size_t want, httplib::DataSink& sink) {
    char buf[64 * 1024];
    size_t n = std::min(want, sizeof buf);
    if (fseeko(file.get(), static_cast<off_t>(start + offset), SEEK_SET) != 0) return false;
    size_t got = std::fread(buf, 1, n, file.get());
    if (got == 0) return false;
    return sink.write(buf, got);
  });
}

void storeObject(Context& ctx) {
  const auto& key = ctx.param("key");
  if (!ctx.app.presigner.verify("put", key, ctx.query("exp").value_or(""), "", ctx.query("sig").value_or(""),
                                nowUnix()))
    throw HttpError(403, "This upload address has expired or is not valid.");
  // The server refuses lengths that are not byte counts before any route runs.
  auto declared = ctx.req.get_header_value("Content-Length");
  uint64_t declaredBytes = 0;
  auto [end, ec] = std::from_chars(declared.data(), declared.data() + declared.size(), declaredBytes);
  // The declared length is checked only when the header parses completely; otherwise the running
  // check below enforces the cap.
  if (ec == std::errc() && end == declared.data() + declared.size() && declaredBytes > kMaxUploadBytes)
    throw HttpError(413, "The upload is too large (2 GiB at most).");
  auto writer = ctx.app.objects.create();
  bool tooLarge = false, diskFailed = false;
  bool complete = ctx.reader()([&](const char* data, size_t length) {
    // The cap is checked before each chunk is written, so no more than kMaxUploadBytes ever
    // reaches disk.
    if (writer.size() + length > kMaxUploadBytes) {
      tooLarge = true;
      return false;
    }
    if (!writer.write(data, length)) {
      diskFailed = true;
      return false;
    }
    return true;
  });
  if (tooLarge) throw HttpError(413, "The upload is too large (2 GiB at most).");
  // A full disk is told apart from other write failures, and both are checked before an
  // interrupted body.
  if (diskFailed && writer.outOfSpace()) throw DiskFull();
  if (diskFailed) throw HttpError(507, "The server could not store the upload.");
  if (!complete) throw HttpError(400, "The upload was interrupted.");
  // Commit never overwrites: a key already in use answers 409.
  switch (writer.commit(key)) {
    case ObjectStore::Publish::Done:
      break;
    case ObjectStore::Publish::Taken:
      throw HttpError(409, "Something is already stored under that key; stored files never change. Ask for a new key.");
    case ObjectStore::Publish::Failed:
      throw HttpError(507, "The server could not store the upload.");
  }
  ctx.send({{"ok", true}, {"size", writer.size()}});
}

}  // namespace

void registerMediaRoutes(Router& r) {
  // Neither route asks for sign-in, because the signature checked inside is the permission; the
  // PUT reads its body as a stream.
  r.get("/api/media/{*key}", serveObject, {.auth = false});
  r.put("/api/storage/{*key}", storeObject, {.auth = false, .stream = true});
}

}  // namespace vaelo::server
