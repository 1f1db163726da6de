#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace vaelo::host {

// Families of built-in host services a window may be granted.
enum class ServiceFamily {
  ProgramInformation,
  Events,
  Images,
  Menus,
  Paths,
  Resources,
  StatusBarIcon,
  WebView,
  Window,
  OpenAddresses,
  Process,
  Updates,
};

// The build-time grant of built-in services: one window label, one origin, the families
// allowed to it. Built-in service names map to a family; a name outside the map is never
// allowed, whatever the grant.
class PermissionSet {
 public:
  PermissionSet(std::string window, std::string origin, std::initializer_list<ServiceFamily> families);

  // The program's own grant: window "main", pages of the given origin, the families the
  // program's pages may use.
  static PermissionSet forProgram(std::string origin);

  bool allows(std::string_view window, std::string_view origin, std::string_view service) const;
  bool grantsFamily(ServiceFamily family) const;
  const std::string& window() const { return window_; }
  const std::string& origin() const { return origin_; }

  // The family a built-in service belongs to; false when the name is not a known service.
  static bool familyOf(std::string_view service, ServiceFamily& family);

 private:
  std::string window_;
  std::string origin_;
  unsigned families_ = 0;
};

}  // namespace vaelo::host
