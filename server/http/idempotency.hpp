#pragma once
// Creates that carry an "Idempotency-Key" header: the first request with a key runs and its
// successful answer is kept for 24 hours; a repeat with the same key from the same member
// answers that first result without creating again. So a change the interface replays after
// a crash or a lost answer is applied once.
//
//   if (auto first = claimIdempotencyKey(db, member, key, "POST /api/vaelos")) answer *first;
//   IdempotencyClaim claim(db, member, key);   // forgets the key unless kept
//   … run the handler …
//   claim.keep(status, body);                  // successful answers only
#include "store/db.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vaelo::server {

struct KeptAnswer {
  int status = 200;
  std::string body;
};

// The kept answer for this member and key, or none when the key is new (it is then taken).
// HttpError 400 for an unusable key, 409 while the first request with it still runs, 422
// when it was used for another request.
std::optional<KeptAnswer> claimIdempotencyKey(Database& db, int64_t memberId, const std::string& key,
                                              const std::string& request);

class IdempotencyClaim {
 public:
  IdempotencyClaim(Database& db, int64_t memberId, std::string key)
      : db_(db), memberId_(memberId), key_(std::move(key)) {}
  IdempotencyClaim(const IdempotencyClaim&) = delete;
  IdempotencyClaim& operator=(const IdempotencyClaim&) = delete;
  ~IdempotencyClaim();
  // Keeps a successful answer for repeats; a failure frees the key for a fresh try.
  void finish(int status, const std::string* body);

 private:
  Database& db_;
  int64_t memberId_;
  std::string key_;
  bool done_ = false;
};

}  // namespace vaelo::server
