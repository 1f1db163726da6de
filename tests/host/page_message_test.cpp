// From the text a page posts to the answer it gets: the message parser in front of the real
// command channel, one case per way a message can be wrong.
#include <gtest/gtest.h>

#include <string>

#include "commands/command_router.h"
#include "commands/page_message.h"
#include "commands/permission_set.h"

using namespace vaelo::host;
using nlohmann::json;

namespace {

// Origin handed both to the permission set and to the router; in the cases below, http page
// addresses on this exact scheme, host and port are let through, and any other origin is refused.
constexpr char kOrigin[] = "http://localhost:1430";
// Token the parser expects; a message that carries any other token, none at all, or a non-text
// token gets the same refusal as a message from a page that has no bridge.
constexpr char kToken[] = "3f9c1e0a7b5d4c2e8f6a1b3c5d7e9f0a";

// What the page would see: "answer <json>" or "rejected <text>".
std::string post(const std::string& text, const std::string& pageAddress = "http://localhost:1430/#/library") {
  // A new router is built for every post, so nothing one case does can carry over into the next.
  CommandRouter router(PermissionSet::forProgram(kOrigin), kOrigin);
  // echo_args answers with the args exactly as posted, plus `seconds` read through requireNumber;
  // when `seconds` is absent or args is not an object, the refusal comes from requireNumber at
  // dispatch rather than from the parser.
  router.add("echo_args", CommandKind::Program, [](const CommandCall& call, Reply reply) {
    reply(json{{"args", call.args}, {"seconds", requireNumber(call, "seconds")}});
  });
  // The parser returns either a CommandError, for refusals it decides itself, or a CommandCall;
  // the page address is one of the three values it checks the message against.
  auto parsed = parsePageMessage(text, {kToken, "main", pageAddress});
  // Refusals from the parser return here and never reach the router.
  if (auto* error = std::get_if<CommandError>(&parsed)) return "rejected " + error->message;
  std::string seen;
  // The reply callback writes into `seen`; if dispatch did not call it before returning, `seen`
  // would stay empty and the comparison would fail.
  router.dispatch(std::get<CommandCall>(parsed), [&](CommandResult r) {
    if (auto* e = std::get_if<CommandError>(&r))
      seen = "rejected " + e->message;
    else
      seen = "answer " + std::get<json>(r).dump();
  });
  return seen;
}

// Turns a JSON object into message text, so cases can post fields of the wrong type, such as a
// number for the name or for the token.
std::string message(json fields) { return fields.dump(); }

}  // namespace

TEST(PageMessage, TurnsWhatThePagePostsIntoACallOrARefusal) {
  // The well-formed message: right token, a known name and seconds 2; "cut short" removes its last
  // two characters, the closing "}}", which leaves JSON that does not parse.
  const std::string good = R"({"token":")" + std::string(kToken) + R"(","name":"echo_args","args":{"seconds":2}})";
  struct Case {
    const char* what;
    std::string text;
    std::string pageAddress;
    std::string seen;
  };
  // The answer repeats args as posted but shows seconds as 2.0, so requireNumber hands back a
  // floating value even for an integer.
  const std::string fine = R"(answer {"args":{"seconds":2},"seconds":2.0})";
  // Refusal that names no origin; it covers wrong tokens and data: or file: pages, while a right
  // token on another http or https origin gets a refusal that names that origin.
  const std::string foreign = "rejected command `echo_args` not allowed from this page";
  const Case cases[] = {
      {"the bridge's own message", good, "http://localhost:1430/#/library", fine},
      {"the calendar page", good, "http://localhost:1430/calendar.html", fine},
      // Malformed text.
      {"empty text", "", "", "rejected malformed host command"},
      {"not JSON", "echo_args", "", "rejected malformed host command"},
      {"cut short", good.substr(0, good.size() - 2), "", "rejected malformed host command"},
      {"a JSON array", R"(["echo_args"])", "", "rejected malformed host command"},
      {"a JSON string", R"("echo_args")", "", "rejected malformed host command"},
      // Missing or odd name.
      {"no name", message({{"token", kToken}, {"args", {{"seconds", 2}}}}), "", "rejected malformed host command"},
      {"a number for a name", message({{"token", kToken}, {"name", 7}}), "", "rejected malformed host command"},
      {"an unknown name", message({{"token", kToken}, {"name", "echo"}}), "http://localhost:1430/",
       "rejected command `echo` not found"},
      // Arguments.
      {"no args", message({{"token", kToken}, {"name", "echo_args"}}), "http://localhost:1430/",
       "rejected missing argument `seconds` for command `echo_args`"},
      {"args not an object", message({{"token", kToken}, {"name", "echo_args"}, {"args", 3}}),
       "http://localhost:1430/", "rejected missing argument `seconds` for command `echo_args`"},
      // Wrong token: a page that got no bridge from this run.
      {"no token", message({{"name", "echo_args"}, {"args", {{"seconds", 2}}}}), "http://localhost:1430/", foreign},
      {"empty token", message({{"token", ""}, {"name", "echo_args"}, {"args", {{"seconds", 2}}}}),
       "http://localhost:1430/", foreign},
      {"another token", message({{"token", std::string(kToken).replace(0, 1, "4")}, {"name", "echo_args"}}),
       "http://localhost:1430/", foreign},
      {"a token as a number", message({{"token", 3}, {"name", "echo_args"}}), "http://localhost:1430/", foreign},
      // Right token, but the view now shows a page of another origin.
      {"another port", good, "http://localhost:8787/", "rejected command `echo_args` not allowed from http://localhost:8787"},
      {"another host", good, "http://evil.example/", "rejected command `echo_args` not allowed from http://evil.example"},
      {"https", good, "https://localhost:1430/", "rejected command `echo_args` not allowed from https://localhost:1430"},
      {"a data page", good, "data:text/html,<p>x</p>", foreign},
      {"a file", good, "file:///tmp/x.html", foreign},
  };
  // Each case goes through its own post call, and `what` labels the case that fails.
  for (const auto& c : cases) EXPECT_EQ(post(c.text, c.pageAddress), c.seen) << c.what;
}
