#include "app/download_names.h"

#include <array>

namespace vaelo::host {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

// Second extensions that belong to the first, so a number goes before both.
constexpr std::array<std::string_view, 5> kCompoundExtensions = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst",
                                                                  ".tar.br"};

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts text to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && isContinuationByte(text[end])) --end;
  return text.substr(0, end);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char a = text[text.size() - suffix.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != suffix[i]) return false;
  }
  return true;
}

// Where the extension starts ("" for none); a name that is all extension has none.
std::size_t extensionStart(std::string_view name) {
  for (std::string_view compound : kCompoundExtensions)
    if (name.size() > compound.size() && endsWithIgnoringCase(name, compound)) return name.size() - compound.size();
  std::size_t dot = name.rfind('.');
  // A long "extension" or one with a space is part of a title ("Live at the 02.Arena mix").
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 10 ||
      name.substr(dot).find(' ') != std::string_view::npos)
    return name.size();
  return dot;
}

// Joins stem + suffix + extension within the byte limit, shortening the stem first.
std::string fit(std::string_view stem, std::string_view suffix, std::string_view extension) {
  if (suffix.size() + extension.size() >= kMaxNameBytes) extension = "";
  std::string_view shortStem = cutUtf8(stem, kMaxNameBytes - suffix.size() - extension.size());
  std::string out(shortStem);
  out += suffix;
  out += extension;
  return out;
}

}  // namespace

std::string safeDownloadName(std::string_view suggested) {
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested = suggested.substr(slash + 1);
  std::string name;
  name.reserve(suggested.size());
  for (char c : suggested) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    name += c;
  }
  // A leading dot would hide the file; trailing dots and spaces confuse other systems.
  std::size_t first = name.find_first_not_of(". ");
  if (first == std::string::npos) return "download";
  name.erase(0, first);
  name.erase(name.find_last_not_of(". ") + 1);
  if (name.size() <= kMaxNameBytes) return name;
  std::size_t ext = extensionStart(name);
  return fit(std::string_view(name).substr(0, ext), "", std::string_view(name).substr(ext));
}

std::string numberedDownloadName(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  std::size_t ext = extensionStart(name);
  return fit(name.substr(0, ext), " (" + std::to_string(n) + ")", name.substr(ext));
}

std::filesystem::path chooseDownloadFolder(const std::optional<std::filesystem::path>& configured,
                                           const std::filesystem::path& home) {
  if (configured && configured->is_absolute() &&
      configured->lexically_normal() / "" != home.lexically_normal() / "")
    return *configured;
  return home / "Downloads";
}

}  // namespace vaelo::host
