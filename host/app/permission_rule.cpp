/*
 * Maps Permissions API names to permission kinds, and decides which kinds a page may have: only
 * the microphone and the device list, and only for the program's own origin.
 */
#include "app/permission_rule.h"

namespace vaelo::host {

PermissionKind permissionKindNamed(std::string_view name) {
  if (name == "microphone") return PermissionKind::Microphone;
  if (name == "camera") return PermissionKind::Camera;
  if (name == "display-capture") return PermissionKind::Screen;
  if (name == "geolocation") return PermissionKind::Geolocation;
  // Both names count as Notifications; every name without a mapping here, DeviceList included,
  // becomes Other.
  if (name == "notifications" || name == "push") return PermissionKind::Notifications;
  if (name == "clipboard-read") return PermissionKind::Clipboard;
  return PermissionKind::Other;
}

bool allowPermission(PermissionKind kind, std::string_view pageOrigin, std::string_view programOrigin) {
  // An empty page origin is refused, even when the program origin is empty too.
  if (pageOrigin.empty() || pageOrigin != programOrigin) return false;
  return kind == PermissionKind::Microphone || kind == PermissionKind::DeviceList;
}

}  // namespace vaelo::host
