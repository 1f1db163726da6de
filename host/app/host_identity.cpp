/*
 * Decides once whether this process is the calendar app by comparing identifiers exactly, and
 * builds the local address its window opens from the port and the chosen start path.
 */
#include "app/host_identity.h"

namespace vaelo::host {

HostIdentity chooseIdentity(std::string_view applicationIdentifier, std::string_view calendarIdentifier,
                            std::string_view productName) {
  if (applicationIdentifier == calendarIdentifier)
    return {true, std::string(productName) + " calendar", "/calendar.html"};
  return {false, std::string(productName), "/"};
}

std::string windowAddress(unsigned port, const HostIdentity& identity) {
  return "http://localhost:" + std::to_string(port) + identity.startPath;
}

}  // namespace vaelo::host
