#pragma once
// Stored passwords: salted PBKDF2-SHA256, checked in constant time.
#include <string>
#include <string_view>

namespace vaelo::server {

std::string hashPassword(std::string_view password);
bool checkPassword(std::string_view password, std::string_view stored);

}  // namespace vaelo::server
