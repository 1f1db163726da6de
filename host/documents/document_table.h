#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace vaelo::host {

// One embedded document: its request path, media type, Brotli-compressed bytes and
// original length. Script documents also carry their SHA-256 source expression
// ('sha256-…', as a content-security policy would name them); nothing uses it today.
struct Document {
  std::string_view path;
  std::string_view type;
  std::string_view compressed;
  std::size_t size;
  std::string_view sourceExpression;
};

// Documents sorted by path; lookup is by exact match only.
class DocumentTable {
 public:
  constexpr DocumentTable() = default;
  constexpr explicit DocumentTable(std::span<const Document> documents) : documents_(documents) {}

  const Document* find(std::string_view path) const;
  std::span<const Document> documents() const { return documents_; }

 private:
  std::span<const Document> documents_;
};

// The interface documents compiled into this program.
const DocumentTable& embeddedDocuments();

}  // namespace vaelo::host
