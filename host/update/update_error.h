#pragma once
#include <stdexcept>
#include <string>

namespace vaelo::update {

// A failed check, download, verification or install; what() is the text the interface sees.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vaelo::update
