#pragma once
#include <string_view>

namespace vaelo::host {

// What a page asks the web view for. A request for sound and picture together is a
// Camera request: the program records voice notes, never video.
enum class PermissionKind {
  Microphone,    // getUserMedia with audio only
  DeviceList,    // device names for enumerateDevices, which a microphone picker needs
  Camera,        // any capture with video
  Screen,        // display capture
  Geolocation,
  Notifications,
  Clipboard,     // reading the clipboard without a paste gesture
  Other,         // pointer lock, media keys, storage access, anything newer
};

// The kind behind a Permissions API name ("microphone", "camera", …); Other when unknown.
PermissionKind permissionKindNamed(std::string_view name);

// The program's own pages (exactly the program's origin, port included) may use the
// microphone and list the devices; everything else, and every other page, is refused.
bool allowPermission(PermissionKind kind, std::string_view pageOrigin, std::string_view programOrigin);

}  // namespace vaelo::host
