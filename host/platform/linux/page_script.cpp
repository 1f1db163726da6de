/*
 * Adds scripts to a WebKit content manager for either the program's own pages or every page, and
 * builds the page bridge script for a run by putting that run's token in place of the bridge's
 * placeholder.
 */
#include "platform/linux/page_script.h"

#include "app/page_scripts.h"

namespace vaelo::host::linux_platform {

// The script is built from a copy of `source` because a string_view need not end in a null. The
// page list must be null-terminated, and a null list places no limit on pages. Our reference is
// dropped once the manager holds the script.
void addPageScript(WebKitUserContentManager* content, std::string_view source, ScriptPages pages) {
  const gchar* programPages[] = {"http://localhost/*", nullptr};
  std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             pages == ScriptPages::Program ? programPages : nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::string pageBridgeScript(std::string_view token) {
  constexpr std::string_view placeholder = "__VAELO_BRIDGE_TOKEN__";
  std::string text(kPageBridgeScript);
  // After each replacement the search restarts past the inserted token, so a token that itself
  // contains the placeholder is never replaced again and the loop ends.
  for (auto pos = text.find(placeholder); pos != std::string::npos; pos = text.find(placeholder, pos + token.size()))
    text.replace(pos, placeholder.size(), token);
  return text;
}

}  // namespace vaelo::host::linux_platform
