/*
 * Registers five built-in host services on the router. Each replies null JSON or a value on
 * success, and a CommandError carrying the collaborator's text on failure. isOpenableAddress is
 * the gate host.open_url applies before handing an address to the system.
 */
#include "commands/host_services.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vaelo::host {

bool isOpenableAddress(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes{"http://", "https://", "mailto:", "tel:"};
  for (auto prefix : kPrefixes) {
    if (url.size() < prefix.size()) continue;
    bool same = std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
      return a == std::tolower(static_cast<unsigned char>(b));
    });
    if (!same) continue;
    // A bare "http://" names nothing to open.
    if (url.size() == prefix.size()) return false;
    // Control characters never belong in an address handed to another program.
    return std::none_of(url.begin(), url.end(), [](char c) {
      auto u = static_cast<unsigned char>(c);
      return u < 0x20 || u == 0x7f;
    });
  }
  return false;
}

void addHostServices(CommandRouter& router, UrlOpener& opener, ProcessControl& process, std::string version,
                     update::UpdateOwner updateOwner) {
  router.add("host.open_url", CommandKind::BuiltIn, [&opener](const CommandCall& call, Reply reply) {
    auto url = requireString(call, "url");
    // Any non-null with is refused: a string gets the invalid-argument text here, and another type
    // is refused by readString.
    if (optionalString(call, "with"))
      throw ArgumentError(invalidArgumentText(call.name, "with", "nothing: addresses open with the default handler"));
    if (!isOpenableAddress(url)) {
      reply(CommandError{"not allowed to open the address " + url});
      return;
    }
    if (auto error = opener.open(url)) {
      reply(CommandError{*error});
      return;
    }
    reply(nlohmann::json(nullptr));
  });

  router.add("host.version", CommandKind::BuiltIn,
             [version = std::move(version)](const CommandCall&, Reply reply) { reply(nlohmann::json(version)); });

  router.add("host.update_owner", CommandKind::BuiltIn, [updateOwner](const CommandCall&, Reply reply) {
    reply(nlohmann::json(std::string(update::updateOwnerName(updateOwner))));
  });

  router.add("host.exit", CommandKind::BuiltIn, [&process](const CommandCall& call, Reply reply) {
    auto code = optionalInt(call, "code").value_or(0);
    // The reply is sent before exit so the page receives its answer; a non-integer code has
    // already thrown by this point.
    reply(nlohmann::json(nullptr));
    process.exit(code);
  });

  router.add("host.restart", CommandKind::BuiltIn, [&process](const CommandCall&, Reply reply) {
    if (auto error = process.restart()) {
      reply(CommandError{*error});
      return;
    }
    reply(nlohmann::json(nullptr));
  });
}

}  // namespace vaelo::host
