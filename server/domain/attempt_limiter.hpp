#pragma once
// Slows down guessing: after a few failures of one visitor on one thing within a minute, each
// further try must wait, and the wait doubles with every failure (1 s, 2 s, 4 s … up to a
// minute). It never locks for good, so a stranger guessing cannot lock out the real holder
// for longer than that minute; a success forgets the visitor's failures.
//
//   if (auto wait = limiter.wait(key, now)) refuse with 429 and Retry-After: *wait;
//   if (!right) limiter.fail(key, now); else limiter.succeed(key);
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vaelo::server {

class AttemptLimiter {
 public:
  static constexpr int kFreeFailures = 4;     // failures within the window before any wait
  static constexpr double kWindow = 60;       // seconds a failure is remembered
  static constexpr double kLongestWait = 60;  // seconds

  explicit AttemptLimiter(int freeFailures = kFreeFailures) : freeFailures_(freeFailures) {}

  // Seconds the visitor must still wait before trying again (rounded up), or none.
  std::optional<int64_t> wait(const std::string& key, double now);
  void fail(const std::string& key, double now);
  void succeed(const std::string& key);

 private:
  struct Entry {
    std::vector<double> failures;  // within the window, oldest first
    double blockedUntil = 0;
  };
  void forgetOld(double now);
  int freeFailures_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// Seconds since the epoch with a fraction, for the limiter.
double secondsNow();

}  // namespace vaelo::server
