/*
 * Lets a member's create run once per Idempotency-Key. claimIdempotencyKey either returns the
 * answer kept from an earlier run, or records the key with no status, which marks it as running.
 * An IdempotencyClaim made after that finishes the row: it stores a successful answer, or deletes
 * the row so the key can be tried again. Each claim first deletes rows older than a day.
 */
#include "http/idempotency.hpp"

#include "http/error.hpp"

#include <chrono>

namespace vaelo::server {

namespace {

constexpr int64_t kKeepSeconds = 24 * 3600;

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void checkKey(const std::string& key) {
  // A key is 1 to 200 characters, each from '!' (0x21) to '~' (0x7e); a space, a control byte or a
  // non-ASCII byte refuses it.
  bool ok = !key.empty() && key.size() <= 200;
  for (char c : key) ok = ok && c > 0x20 && c < 0x7f;
  if (!ok) throw HttpError(400, "“Idempotency-Key” must be 1 to 200 visible ASCII characters.");
}

}  // namespace

std::optional<KeptAnswer> claimIdempotencyKey(Database& store, int64_t memberId, const std::string& key,
                                              const std::string& request) {
  checkKey(key);
  auto db = store.lease();
  auto now = unixNow();
  Transaction tx(*db);
  db->prepare("DELETE FROM idempotent_answers WHERE created_at < ?").bind(now - kKeepSeconds).run();
  auto& st = db->prepare(
      "SELECT request, status, body FROM idempotent_answers WHERE member_id = ? AND idempotency_key = ?");
  st.bind(memberId, key);
  if (st.step()) {
    auto first = st.text(0);
    auto status = st.optI64(1);
    auto body = st.text(2);
    st.reset();
    // The same key from the same member with a different request text is refused, not answered
    // with another request's result.
    if (first != request)
      throw HttpError(422, "This Idempotency-Key was already used for another request.");
    // A null status is the mark the insert below leaves until finish() runs.
    if (!status) throw HttpError(409, "The first request with this Idempotency-Key is still running.");
    return KeptAnswer{static_cast<int>(*status), std::move(body)};
  }
  db->prepare(
        "INSERT INTO idempotent_answers (member_id, idempotency_key, request, created_at) VALUES (?, ?, ?, ?)")
      .bind(memberId, key, request, now)
      .run();
  tx.commit();
  return std::nullopt;
}

void IdempotencyClaim::finish(int status, const std::string* body) {
  if (done_) return;
  done_ = true;
  auto db = db_.lease();
  if (status >= 200 && status < 300 && body) {
    db->prepare("UPDATE idempotent_answers SET status = ?, body = ? WHERE member_id = ? AND idempotency_key = ?")
        .bind(status, *body, memberId_, key_)
        .run();
  } else {
    db->prepare("DELETE FROM idempotent_answers WHERE member_id = ? AND idempotency_key = ?").bind(memberId_, key_).run();
  }
}

// If finish() was not called earlier, finish(0, nullptr) takes the delete branch and frees the
// key. Errors are swallowed because a destructor must not throw.
IdempotencyClaim::~IdempotencyClaim() {
  try {
    finish(0, nullptr);
  } catch (...) {
  }
}

}  // namespace vaelo::server
