#pragma once
#include <string_view>

namespace vaelo::host {

// Scripts the host injects into its pages (sources: host/app/*.js).
// The bridge carries the placeholder "__VAELO_BRIDGE_TOKEN__" for the per-run token.
extern const std::string_view kPageBridgeScript;
extern const std::string_view kLinkClickScript;
// Reports the first contentful paint (only with --report-first-paint).
extern const std::string_view kFirstPaintScript;

}  // namespace vaelo::host
