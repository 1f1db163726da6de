#pragma once
// How the object store refuses: throw StorageError(kind, text). Like domain::Error it knows
// nothing of HTTP; the service maps its kind to an answer in one place (http/error.hpp).
#include <stdexcept>
#include <string>

namespace vaelo::server {

class StorageError : public std::runtime_error {
 public:
  enum class Kind {
    InvalidKey,  // a key that may not name an object
    Full,        // the disk could not take what was sent
  };
  StorageError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace vaelo::server
