/*
 * Exact-path lookup by binary search, which holds only while the table's span is sorted ascending
 * by path.
 */
#include "documents/document_table.h"

#include <algorithm>

namespace vaelo::host {

const Document* DocumentTable::find(std::string_view path) const {
  auto it = std::lower_bound(documents_.begin(), documents_.end(), path,
                             [](const Document& d, std::string_view p) { return d.path < p; });
  // An absent path, or an empty table, gives null.
  if (it == documents_.end() || it->path != path) return nullptr;
  return &*it;
}

}  // namespace vaelo::host
