#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "documents/document_table.h"

namespace vaelo::host {

struct ResolvedDocument {
  const Document* document;
  std::string bytes;  // decompressed
};

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

// Which document answers a request path (without query or fragment): drop one trailing
// "/", percent-decode, then try the name, name + ".html", name + "/index.html" and
// finally "index.html". Null only when not even "/index.html" exists.
const Document* findDocument(const DocumentTable& table, std::string_view path);

// findDocument, then the document's decompressed bytes; nullopt when nothing is found or
// the stored bytes cannot be decompressed.
std::optional<ResolvedDocument> resolveDocument(const DocumentTable& table, std::string_view path);

// Brotli-decompresses a stored document; nullopt on corrupt data or a size mismatch.
std::optional<std::string> decompressDocument(const Document& document);

}  // namespace vaelo::host
