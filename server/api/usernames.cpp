/*
 * Turns a typed username into the canonical form used for lookup, then finds the member holding
 * it. requirePersonByUsername normalizes first, so " @Ana" and "ana" find the same person, and it
 * checks the length before querying.
 */
#include "api/usernames.hpp"

#include "http/error.hpp"
#include "domain/fields.hpp"
#include "util/text.hpp"

namespace vaelo::server {

std::string normalizeUsername(std::string_view typed) {
  auto name = trimJs(typed);
  if (!name.empty() && name.front() == '@') name.erase(0, 1);
  return lowerAscii(name);
}

Person requirePersonByUsername(Connection& db, std::string_view typed) {
  auto name = normalizeUsername(typed);
  if (name.empty()) badRequest("Add a username.");
  checkText("username", name, 100);
  auto person = findPersonByUsername(db, name);
  if (!person) throw HttpError(404, noMemberCalled(db, name));
  return *person;
}

}  // namespace vaelo::server
