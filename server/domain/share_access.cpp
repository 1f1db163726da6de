/*
 * Decides whether a member may open a share, and checks link passwords against three attempt
 * limiters. requireShareAccess runs its checks in order: existence, revocation, expiry, owner,
 * recipient, conversation, and last link admission. Only for a link does it call
 * checkSharePassword and record the member as a visitor. Limiter state lives in the caller's
 * SharePasswordLimits, so it lasts only as long as that object does.
 */
#include "domain/share_access.hpp"

#include "domain/error.hpp"
#include "domain/fields.hpp"
#include "util/passwords.hpp"

namespace vaelo::server {

namespace {
// The flag lets a caller tell a missing or wrong password apart from other unauthorized answers.
domain::Error passwordRequired(const std::string& message) {
  domain::Error e(domain::ErrorKind::Unauthorized, message);
  e.flag("passwordRequired");
  return e;
}
}  // namespace

void checkSharePassword(SharePasswordLimits& limits, const ShareRecord& s, const std::string& visitor,
                        const std::string& clientAddress, const std::string& password) {
  if (!s.passwordHash) return;
  struct Count {
    AttemptLimiter& limiter;
    std::string key;
  };
  // Every key is scoped to the link. For slug "abc", visitor "m:u1" and address "addr", the counts
  // are kept under "abc|m:u1", "abc|addr" and "abc".
  Count counts[] = {{limits.visitors, s.slug + "|" + visitor},
                    {limits.addresses, s.slug + "|" + clientAddress},
                    {limits.links, s.slug}};
  auto now = secondsNow();
  std::optional<int64_t> wait;
  // The longest wait among the three wins. If the browser must wait 5 seconds and the address 20,
  // the error says 20.
  for (auto& c : counts)
    if (auto w = c.limiter.wait(c.key, now); w && (!wait || *w > *wait)) wait = w;
  if (wait) {
    auto n = std::to_string(*wait);
    domain::Error e(domain::ErrorKind::TooManyTries,
                    "Too many wrong passwords. Wait " + n + (*wait == 1 ? " second" : " seconds") + " and try again.");
    e.retryAfter(*wait);
    throw e;
  }
  // This is reached only when no key is waiting, so a refused try never gets to the hash
  // comparison.
  if (!checkPassword(trimJs(password), *s.passwordHash)) {
    for (auto& c : counts) c.limiter.fail(c.key, now);
    throw passwordRequired("That password isn’t right.");
  }
  for (auto& c : counts) c.limiter.succeed(c.key);
}

// The share behind a slug, as the member may use it: to them, or a link they may open.
ShareRecord requireShareAccess(Connection& db, SharePasswordLimits& limits, std::string_view slug, int64_t memberId,
                               std::string_view memberUid, const std::string& clientAddress,
                               const std::optional<std::string>& password) {
  auto s = findShareBySlug(db, slug);
  if (!s) domain::notFound("This share doesn’t exist.");
  if (s->revoked()) throw domain::Error(domain::ErrorKind::Gone, "This share was revoked.");
  if (s->expired()) throw domain::Error(domain::ErrorKind::Gone, "This share has expired.");
  // The owner passes even on password links and links that have hit their people limit.
  if (s->ownerId == memberId) return *s;
  if (s->recipientId) {
    // A share meant for one member reads as missing to everyone else, the same answer an unknown
    // slug gets.
    if (*s->recipientId != memberId) domain::notFound("This share doesn’t exist.");
    return *s;
  }
  if (s->kind == "attachment") {
    // A vaelo attachment opens for the members of its conversation.
    bool member = db.exists(
        "SELECT 1 FROM message_attachments a JOIN messages m ON m.id = a.message_id JOIN conversation_members cm "
        "ON cm.conversation_id = m.conversation_id AND cm.user_id = ? AND cm.left_at IS NULL WHERE a.share_id = ?",
        memberId, s->id);
    if (!member) domain::notFound("This share doesn’t exist.");
    return *s;
  }
  auto visitor = memberVisitor(memberUid);
  // A member admitted once (after the password, when there is one) stays admitted.
  if (isAdmitted(db, *s, visitor)) return *s;
  if (s->passwordHash) {
    if (!password) throw passwordRequired("This link is password protected.");
    checkSharePassword(limits, *s, visitor, clientAddress, *password);
  }
  if (!admitVisitor(db, *s, visitor)) domain::forbidden("This link has reached its limit of people.");
  return *s;
}

}  // namespace vaelo::server
