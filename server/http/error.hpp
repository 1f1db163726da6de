#pragma once
// The one way a handler refuses a request: throw HttpError(status, text). The router turns it
// into {"error": text} with that status, so every refusal reads the same to the interface.
// A refusal may carry more members for the interface (`with`) and answer headers
// (`header`, e.g. Retry-After).
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vaelo::server {

class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

  HttpError& with(const std::string& name, nlohmann::json value) {
    extra_[name] = std::move(value);
    return *this;
  }
  HttpError& header(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  const nlohmann::json& extra() const { return extra_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

 private:
  int status_;
  nlohmann::json extra_ = nlohmann::json::object();
  std::vector<std::pair<std::string, std::string>> headers_;
};

[[noreturn]] inline void badRequest(const std::string& message) { throw HttpError(400, message); }
[[noreturn]] inline void notFound(const std::string& message = "Not found.") { throw HttpError(404, message); }

}  // namespace vaelo::server
