/*
 * Turns posted text into a CommandCall. It attaches the window label and the current page's origin
 * only when the message's token equals this run's token; otherwise both stay empty for the router
 * to refuse.
 */
#include "commands/page_message.h"

#include "app/page_origin.h"

namespace vaelo::host {
namespace {

// Compares in time that depends on the lengths only, so a page cannot guess the token by timing.
bool sameToken(std::string_view a, std::string_view b) {
  // An empty expected token never matches, so an unset context token admits no caller.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::variant<CommandCall, CommandError> parsePageMessage(std::string_view text, const PageMessageContext& context) {
  // Parsing with exceptions off yields a discarded value on bad text, which is not an object and
  // so becomes the malformed error.
  nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return CommandError{"malformed host command"};
  auto name = message.find("name");
  if (name == message.end() || !name->is_string()) return CommandError{"malformed host command"};
  CommandCall call;
  call.name = name->get<std::string>();
  auto args = message.find("args");
  call.args = args == message.end() ? nlohmann::json::object() : *args;
  auto token = message.find("token");
  if (token != message.end() && token->is_string() && sameToken(token->get_ref<const std::string&>(), context.token)) {
    call.window = context.windowLabel;
    call.origin = originOf(context.pageAddress);
  }
  return call;
}

}  // namespace vaelo::host
