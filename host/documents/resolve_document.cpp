/*
 * Turns a request path into a stored document and its bytes: percentDecode unescapes the path,
 * findDocument tries a fixed series of table keys, and decompressDocument inflates the Brotli
 * bytes into a buffer of the recorded size; resolveDocument chains the last two.
 */
#include "documents/resolve_document.h"

#include <brotli/decode.h>

namespace vaelo::host {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%': "%4" at the end is copied as it is, and "a%20b" becomes
    // "a b".
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const Document* findDocument(const DocumentTable& table, std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percentDecode(path);
  // Keys keep their leading "/", so the candidate is compared in that form.
  std::string key;
  // A bare "/" is emptied by the suffix removal above and becomes "/index.html".
  if (decoded.empty()) {
    key = "/index.html";
  } else {
    key = decoded.front() == '/' ? decoded : "/" + decoded;
  }
  // For "docs/" the tries are "/docs", "/docs.html", "/docs/index.html", then "/index.html", so
  // any unknown path gets the index page.
  for (const std::string& attempt : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const Document* d = table.find(attempt)) return d;
  }
  return nullptr;
}

std::optional<std::string> decompressDocument(const Document& document) {
  std::string out(document.size, '\0');
  std::size_t decodedSize = out.size();
  auto result = BrotliDecoderDecompress(document.compressed.size(),
                                        reinterpret_cast<const std::uint8_t*>(document.compressed.data()),
                                        &decodedSize, reinterpret_cast<std::uint8_t*>(out.data()));
  // Output larger than the recorded size makes the decoder fail; output that is smaller is caught
  // by the size check.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != document.size) return std::nullopt;
  return out;
}

std::optional<ResolvedDocument> resolveDocument(const DocumentTable& table, std::string_view path) {
  const Document* d = findDocument(table, path);
  if (!d) return std::nullopt;
  auto bytes = decompressDocument(*d);
  if (!bytes) return std::nullopt;
  return ResolvedDocument{d, std::move(*bytes)};
}

}  // namespace vaelo::host
