#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vaelo::host {

// What a page-started download is saved as. A download never overwrites a file: the
// window tries candidate(name, 0), candidate(name, 1), … until one can be created new.

// A plain file name from what the page or the server suggested: only the last path
// component, without control characters, leading dots or trailing dots and spaces,
// at most 255 bytes (the extension kept, no UTF-8 sequence cut); "download" when
// nothing is left.
std::string safeDownloadName(std::string_view suggested);

// The n-th name to try: the name itself for 0, then "stem (n).ext" —
// "catalog-distributor (1).csv", "stems (2).tar.gz", "notes (1)". Stays within 255 bytes.
std::string numberedDownloadName(std::string_view name, unsigned n);

// The user's download folder: the configured one (XDG), unless it is missing, relative or
// the home folder itself (which is how the XDG tools mark "none"); else "~/Downloads".
std::filesystem::path chooseDownloadFolder(const std::optional<std::filesystem::path>& configured,
                                           const std::filesystem::path& home);

}  // namespace vaelo::host
