/*
 * Keeps per-key failure times and a block deadline behind one mutex: fail records a failure and
 * sets the wait, wait reads the deadline, succeed erases the key, and a sweep trims the map once
 * it holds more than 10000 keys.
 */
#include "domain/attempt_limiter.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vaelo::server {

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<int64_t> AttemptLimiter::wait(const std::string& key, double now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.blockedUntil <= now) return std::nullopt;
  // Rounds up, so 1.2 s still to go answers 2.
  return static_cast<int64_t>(std::ceil(it->second.blockedUntil - now));
}

void AttemptLimiter::fail(const std::string& key, double now) {
  std::lock_guard lock(mutex_);
  // Bounded memory under a flood of distinct visitors: drop what no longer matters.
  if (entries_.size() > 10000) forgetOld(now);
  auto& e = entries_[key];
  std::erase_if(e.failures, [&](double t) { return t <= now - kWindow; });
  e.failures.push_back(now);
  auto over = static_cast<int>(e.failures.size()) - freeFailures_;
  // With four free failures, the fifth within the window waits 1 s and the sixth 2 s; the exponent
  // stops at 10 and the wait at kLongestWait.
  if (over > 0) e.blockedUntil = now + std::min(kLongestWait, std::ldexp(1.0, std::min(over - 1, 10)));
}

void AttemptLimiter::succeed(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void AttemptLimiter::forgetOld(double now) {
  std::erase_if(entries_, [&](const auto& item) {
    const auto& e = item.second;
    return e.blockedUntil <= now && (e.failures.empty() || e.failures.back() <= now - kWindow);
  });
}

}  // namespace vaelo::server
