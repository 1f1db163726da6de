#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_table.h"

namespace vaelo::host {

// The bytes a document is answered with. A client that takes Brotli gets the stored bytes
// as they are, with no work per request; any other client gets one decompressed copy, made
// the first time it is asked for and kept for the life of the server. With pass-through
// off every client gets the decompressed copy (benchmarks compare the two).
class DocumentBodies {
 public:
  struct Body {
    const Document* document;
    std::string_view bytes;  // valid as long as this object lives
    bool brotli;             // bytes are the stored Brotli stream
  };

  DocumentBodies(const DocumentTable& table, bool brotliPassThrough);

  // resolveDocument's choice for `path`, in the encoding the client takes. Nullopt when
  // nothing is found or the stored bytes cannot be decompressed for a client that needs them so.
  std::optional<Body> find(std::string_view path, bool clientTakesBrotli);

  bool passThrough() const { return passThrough_; }

 private:
  std::optional<std::string_view> decompressed(const Document& document);

  const DocumentTable& table_;
  bool passThrough_;
  std::mutex mutex_;
  // One slot per table entry, in table order; filled at most once.
  std::vector<std::unique_ptr<std::string>> copies_;
  std::vector<bool> corrupt_;
};

}  // namespace vaelo::host
