#pragma once
// Random ids and tokens.
#include <cstddef>
#include <string>
#include <string_view>

namespace vaelo::server {

std::string randomToken(size_t length);      // [a-z0-9] from the system's CSPRNG
std::string newId(std::string_view prefix);  // prefix + "_" + 16 random characters
std::string newUuid();                       // random UUID v4 text

}  // namespace vaelo::server
