#pragma once
// What a page posts to the host command channel, turned into a call for CommandRouter.
// The page bridge sends the JSON text {"token", "name", "args"}; only a message carrying
// this run's bridge token speaks for the window, and then for the page the view shows now.
// Everything else becomes a call from no window and no origin, which the router refuses.

#include <string_view>
#include <variant>

#include "commands/command_router.h"

namespace vaelo::host {

struct PageMessageContext {
  std::string_view token;       // this run's bridge token
  std::string_view windowLabel;  // the window the view belongs to, "main"
  std::string_view pageAddress;  // the address the view shows now
};

// A call, or the error "malformed host command" for text that is not a JSON object with a
// text "name". Missing "args" stand for {}; other "args" are passed on for the argument
// readers to refuse.
std::variant<CommandCall, CommandError> parsePageMessage(std::string_view text, const PageMessageContext& context);

}  // namespace vaelo::host
