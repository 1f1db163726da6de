#pragma once
// The one way a handler refuses a request: throw HttpError(status, text). The router turns it
// into {"error": text} with that status, so every refusal reads the same to the interface.
#include <stdexcept>
#include <string>

namespace vaelo::server {

class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] inline void badRequest(const std::string& message) { throw HttpError(400, message); }
[[noreturn]] inline void notFound(const std::string& message = "Not found.") { throw HttpError(404, message); }

}  // namespace vaelo::server
