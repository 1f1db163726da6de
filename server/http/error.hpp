#pragma once
// The one way a handler refuses a request: throw HttpError(status, text). The router turns it
// into {"error": text} with that status, so every refusal reads the same to the interface.
// The rules below the handlers throw domain::Error, the object store StorageError; the router
// maps their kinds to a status with statusOf, here and nowhere else.
// A refusal may carry more members for the interface (`with`) and answer headers
// (`header`, e.g. Retry-After).
#include "domain/error.hpp"
#include "storage/error.hpp"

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

inline int statusOf(domain::ErrorKind kind) {
  switch (kind) {
    case domain::ErrorKind::Invalid:
      return 400;
    case domain::ErrorKind::Unauthorized:
      return 401;
    case domain::ErrorKind::Forbidden:
      return 403;
    case domain::ErrorKind::NotFound:
      return 404;
    case domain::ErrorKind::Conflict:
      return 409;
    case domain::ErrorKind::Gone:
      return 410;
    case domain::ErrorKind::TooLarge:
      return 413;
    case domain::ErrorKind::Storage:
      return 507;
    case domain::ErrorKind::TooManyTries:
      return 429;
  }
  return 500;
}

inline int statusOf(StorageError::Kind kind) {
  switch (kind) {
    case StorageError::Kind::InvalidKey:
      return 400;
    case StorageError::Kind::Full:
      return 507;
  }
  return 500;
}

// A rule's refusal as the handler's, with its members and its wait.
inline HttpError httpErrorOf(const domain::Error& e) {
  HttpError out(statusOf(e.kind()), e.what());
  for (const auto& name : e.flags()) out.with(name, true);
  if (auto wait = e.retryAfter()) out.header("Retry-After", std::to_string(*wait));
  return out;
}

[[noreturn]] inline void badRequest(const std::string& message) { throw HttpError(400, message); }
[[noreturn]] inline void notFound(const std::string& message = "Not found.") { throw HttpError(404, message); }

}  // namespace vaelo::server
