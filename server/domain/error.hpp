#pragma once
// How the rules refuse: throw domain::Error(kind, text). The text is the member's to read; the
// kind says what went wrong, and the service maps it to an answer in one place
// (http/error.hpp). Rules know nothing of HTTP.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vaelo::server::domain {

enum class ErrorKind {
  Invalid,       // the request asks for something that cannot be
  Unauthorized,  // a password or key is missing or wrong
  Forbidden,     // understood, but this member may not
  NotFound,      // no such thing, or not one this member may see
  Conflict,      // clashes with what is already there
  Gone,          // was there, is no longer (revoked, expired)
  TooLarge,      // beyond a size limit
  Storage,       // the server could not store what was sent
  TooManyTries,  // guessed too often; may try again after a wait
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

  // A member of the refusal that is true, for the interface to act on ("passwordRequired").
  Error& flag(std::string name) {
    flags_.push_back(std::move(name));
    return *this;
  }
  // Seconds before trying again makes sense.
  Error& retryAfter(int64_t seconds) {
    retryAfter_ = seconds;
    return *this;
  }
  const std::vector<std::string>& flags() const { return flags_; }
  std::optional<int64_t> retryAfter() const { return retryAfter_; }

 private:
  ErrorKind kind_;
  std::vector<std::string> flags_;
  std::optional<int64_t> retryAfter_;
};

[[noreturn]] inline void invalid(const std::string& message) { throw Error(ErrorKind::Invalid, message); }
[[noreturn]] inline void notFound(const std::string& message) { throw Error(ErrorKind::NotFound, message); }
[[noreturn]] inline void forbidden(const std::string& message) { throw Error(ErrorKind::Forbidden, message); }

}  // namespace vaelo::server::domain
