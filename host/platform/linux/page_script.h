#pragma once
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace vaelo::host::linux_platform {

// Which pages an injected script reaches. Every script goes into the top frame only, at
// document start, before any page script runs.
enum class ScriptPages {
  Program,  // pages from http://localhost (the handler still checks the port)
  Every,    // whatever the view shows
};

void addPageScript(WebKitUserContentManager* content, std::string_view source, ScriptPages pages);

// The page bridge (app/page_bridge.js) with this run's token in place of its placeholder.
std::string pageBridgeScript(std::string_view token);

}  // namespace vaelo::host::linux_platform
