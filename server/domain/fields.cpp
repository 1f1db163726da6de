/*
 * Checks JSON request fields and texts. Fields wraps one request object, and each typed accessor
 * either returns the value, returns none when the field is absent, or throws Invalid naming the
 * field. Every text passes checkText, which limits byte length and rejects NUL and malformed
 * UTF-8, and trimJs strips leading and trailing whitespace by code point.
 */
#include "domain/fields.hpp"

#include "domain/error.hpp"

#include <cmath>

namespace vaelo::server {

namespace {

std::string quoted(std::string_view name) { return "“" + std::string(name) + "”"; }

}  // namespace

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    // A byte that is neither ASCII nor a lead byte, such as a stray continuation byte, is
    // rejected.
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
    else return false;
    // The sequence's last byte must lie inside the string.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are refused; a two-byte form
    // of a value under 0x80 fails the first test.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

void checkText(std::string_view what, std::string_view text, size_t maxLength) {
  // maxLength counts bytes, not characters, and is checked first.
  if (text.size() > maxLength) domain::invalid(quoted(what) + " is too long.");
  if (text.find('\0') != std::string_view::npos) domain::invalid(quoted(what) + " contains a NUL character.");
  if (!isValidUtf8(text)) domain::invalid(quoted(what) + " is not valid UTF-8.");
}

namespace {

// Decodes one code point at i (valid UTF-8 assumed) and returns its length.
size_t decodeAt(std::string_view s, size_t i, uint32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) { cp = c; return 1; }
  size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  // A sequence cut short by the end of the string is read as its lead byte alone, one byte long.
  if (i + n > s.size()) { cp = c; return 1; }
  cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

bool isJsSpace(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      // Covers U+2000 to U+200A; together with the cases above, these are the only code points
      // trimmed.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string trimJs(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    uint32_t cp;
    size_t n = decodeAt(s, begin, cp);
    if (!isJsSpace(cp)) break;
    begin += n;
  }
  // end trails the last non-space code point, so an all-space string leaves begin equal to end and
  // gives empty; "  a b " gives "a b".
  size_t end = begin;
  size_t i = begin;
  while (i < s.size()) {
    uint32_t cp;
    size_t n = decodeAt(s, i, cp);
    i += n;
    if (!isJsSpace(cp)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

Fields::Fields(const nlohmann::json& object, bool nullIsAbsent) : object_(object), nullIsAbsent_(nullIsAbsent) {}

bool Fields::has(std::string_view name) const { return value(name) != nullptr; }

const nlohmann::json* Fields::value(std::string_view name) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(name);
  // With nullIsAbsent, an explicit null reads as missing; a body that is not an object makes every
  // field absent.
  if (it == object_.end() || (nullIsAbsent_ && it->is_null())) return nullptr;
  return &*it;
}

std::optional<std::string> Fields::text(std::string_view name, size_t maxLength) const {
  auto* v = value(name);
  if (!v) return std::nullopt;
  if (!v->is_string()) domain::invalid(quoted(name) + " must be a text.");
  const auto& s = v->get_ref<const std::string&>();
  checkText(name, s, maxLength);
  return s;
}

std::string Fields::requireText(std::string_view name, size_t maxLength) const {
  auto t = text(name, maxLength);
  // Absent, or null when nullIsAbsent, is refused as required.
  if (!t) domain::invalid(quoted(name) + " is required.");
  return *t;
}

std::optional<std::optional<std::string>> Fields::nullableText(std::string_view name, size_t maxLength) const {
  auto* v = value(name);
  if (!v) return std::nullopt;
  // The outer optional is presence and the inner one null; with nullIsAbsent a null never reaches
  // here.
  if (v->is_null()) return std::optional<std::string>{};
  return std::optional<std::string>{text(name, maxLength)};
}

std::optional<bool> Fields::boolean(std::string_view name) const {
  auto* v = value(name);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) domain::invalid(quoted(name) + " must be true or false.");
  return v->get<bool>();
}

std::optional<double> Fields::number(std::string_view name) const {
  auto* v = value(name);
  if (!v) return std::nullopt;
  if (!v->is_number()) domain::invalid(quoted(name) + " must be a number.");
  double d = v->get<double>();
  // NaN and infinities are refused.
  if (!std::isfinite(d)) domain::invalid(quoted(name) + " must be a finite number.");
  return d;
}

std::optional<std::optional<double>> Fields::nullableNumber(std::string_view name) const {
  auto* v = value(name);
  if (!v) return std::nullopt;
  if (v->is_null()) return std::optional<double>{};
  return std::optional<double>{number(name)};
}

std::optional<std::vector<std::string>> Fields::textList(std::string_view name, size_t maxItems,
                                                         size_t maxLength) const {
  auto* v = value(name);
  if (!v) return std::nullopt;
  if (!v->is_array()) domain::invalid(quoted(name) + " must be a list.");
  // The count is checked before any entry, and the first entry that is not a valid text throws.
  if (v->size() > maxItems) domain::invalid(quoted(name) + " has too many entries.");
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    if (!e.is_string()) domain::invalid(quoted(name) + " must be a list of texts.");
    checkText(name, e.get_ref<const std::string&>(), maxLength);
    out.push_back(e.get<std::string>());
  }
  return out;
}

const nlohmann::json* Fields::object(std::string_view name) const {
  auto* v = value(name);
  // Absent gives nullptr; present with another type throws.
  if (v && !v->is_object()) domain::invalid(quoted(name) + " must be an object.");
  return v;
}

const nlohmann::json* Fields::array(std::string_view name) const {
  auto* v = value(name);
  if (v && !v->is_array()) domain::invalid(quoted(name) + " must be a list.");
  return v;
}

}  // namespace vaelo::server
