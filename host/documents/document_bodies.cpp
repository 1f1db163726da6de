/*
 * Serves each table document either as its stored Brotli bytes or as a decompressed copy cached
 * per table slot. find resolves the path, and decompressed derives the slot from the document's
 * address. Under the mutex it decompresses once, keeping either the copy or a corrupt flag, so
 * failures are not retried.
 */
#include "documents/document_bodies.h"

#include "documents/resolve_document.h"

namespace vaelo::host {

DocumentBodies::DocumentBodies(const DocumentTable& table, bool brotliPassThrough)
    : table_(table),
      passThrough_(brotliPassThrough),
      copies_(table.documents().size()),
      corrupt_(table.documents().size(), false) {}

std::optional<DocumentBodies::Body> DocumentBodies::find(std::string_view path, bool clientTakesBrotli) {
  const Document* d = findDocument(table_, path);
  if (!d) return std::nullopt;
  if (passThrough_ && clientTakesBrotli) return Body{d, d->compressed, true};
  auto bytes = decompressed(*d);
  if (!bytes) return std::nullopt;
  return Body{d, *bytes, false};
}

std::optional<std::string_view> DocumentBodies::decompressed(const Document& document) {
  // This index is valid only for a Document inside table_.documents(), as findDocument returns.
  auto index = static_cast<std::size_t>(&document - table_.documents().data());
  std::lock_guard lock(mutex_);
  if (corrupt_[index]) return std::nullopt;
  if (!copies_[index]) {
    auto bytes = decompressDocument(document);
    if (!bytes) {
      corrupt_[index] = true;
      return std::nullopt;
    }
    // Each slot is filled once and never replaced, so views handed out earlier stay valid.
    copies_[index] = std::make_unique<std::string>(std::move(*bytes));
  }
  return std::string_view(*copies_[index]);
}

}  // namespace vaelo::host
