#pragma once
#include <string>
#include <string_view>

namespace vaelo::host {

// The origin of an http or https address, "scheme://host[:port]" with the scheme and
// host in lower case and a default port left out; empty for any other address.
std::string originOf(std::string_view url);

// The scheme of an address in lower case, without the ":"; empty when there is none.
std::string schemeOf(std::string_view url);

}  // namespace vaelo::host
