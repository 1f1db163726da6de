#pragma once
#include <string_view>

namespace vaelo::host {

// The media type a document is served with, by its file extension.
std::string_view documentType(std::string_view path);

}  // namespace vaelo::host
