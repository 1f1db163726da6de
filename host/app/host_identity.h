#pragma once
#include <string>
#include <string_view>

namespace vaelo::host {

// Which of the two applications this process is, chosen once at start-up.
struct HostIdentity {
  bool calendar = false;
  std::string name;       // window title and first menu: "vaelo" or "vaelo calendar"
  std::string startPath;  // "/" or "/calendar.html"
};

// The calendar app only when the identifiers are equal character for character.
HostIdentity chooseIdentity(std::string_view applicationIdentifier, std::string_view calendarIdentifier,
                            std::string_view productName);

// "http://localhost:<port><start path>".
std::string windowAddress(unsigned port, const HostIdentity& identity);

}  // namespace vaelo::host
