#pragma once
#include <string_view>

namespace vaelo::host {

// Whether a request's Accept-Encoding value lets the answer be Brotli ("br"): named with a
// q-value above 0, or admitted through "*" without being refused by name. Names and
// parameters are compared without regard to case; an empty or missing value admits
// nothing but the identity.
bool acceptsBrotli(std::string_view acceptEncoding);

}  // namespace vaelo::host
