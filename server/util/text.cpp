/*
 * Encodes text for URLs and HTML and lowercases ASCII, all byte by byte, so multi-byte UTF-8
 * passes through or is encoded one byte at a time.
 */
#include "util/text.hpp"

namespace vaelo::server {

std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Only the RFC 3986 unreserved characters are kept. Every other byte, including each byte of a
  // multi-byte character, becomes %XX in upper-case hex; for example, a space gives %20.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  // Both quote kinds are escaped, so the output fits inside attribute values as well as element
  // text.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace vaelo::server
