#pragma once
// Text encodings for addresses and pages.
#include <string>
#include <string_view>

namespace vaelo::server {

std::string urlEncode(std::string_view text);
std::string lowerAscii(std::string_view text);
std::string htmlEscape(std::string_view text);

}  // namespace vaelo::server
