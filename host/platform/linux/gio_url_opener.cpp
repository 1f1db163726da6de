/*
 * Hands an address to the desktop's default handler through GIO once isOpenableAddress allows it;
 * failures come back as text.
 */
#include "platform/linux/gio_url_opener.h"

#include <gio/gio.h>

namespace vaelo::host::linux_platform {

std::optional<std::string> GioUrlOpener::open(const std::string& url) {
  if (!isOpenableAddress(url)) return "not allowed to open the address " + url;
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  // The GIO message is copied before g_clear_error frees it.
  std::string message = error ? error->message : "unknown error";
  g_clear_error(&error);
  return "cannot open " + url + ": " + message;
}

}  // namespace vaelo::host::linux_platform
