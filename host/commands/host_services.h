#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_router.h"
#include "update/update_owner.h"

namespace vaelo::host {

// Opens an address with the system's default handler. Returns an error text on failure.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual std::optional<std::string> open(const std::string& url) = 0;
};

// Ends or restarts the program. Both return once the end is arranged; the process ends
// after the reply has been delivered.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  virtual void exit(std::int32_t code) = 0;
  // Returns an error text when the program cannot be started again.
  virtual std::optional<std::string> restart() = 0;
};

// Only these schemes leave the program for the system's handler: "http:", "https:",
// "mailto:", "tel:" (compared without regard to letter case, as URL schemes are).
bool isOpenableAddress(std::string_view url);

// The built-in services "host.open_url", "host.version", "host.update_owner" (who brings new
// versions: "program" or "package-manager"), "host.exit", "host.restart".
void addHostServices(CommandRouter& router, UrlOpener& opener, ProcessControl& process, std::string version,
                     update::UpdateOwner updateOwner);

}  // namespace vaelo::host
