#pragma once
// The library list as a streamed answer: {"tracks": […]} of every row a statement over
// VAELO_TRACK_COLUMNS yields, written piece by piece while it is sent.
#include "api/track_json.hpp"
#include "http/context.hpp"

#include <functional>
#include <string_view>

namespace vaelo::server {

struct Scope;

// Prepares `sql` on a lease of its own, lets `bind` bind its values, and streams the rows with
// the scope's alternates. The lease and statement live until the last piece is sent.
void streamTrackList(Context& ctx, const Scope& scope, std::string_view sql,
                     const std::function<void(Statement&)>& bind);

}  // namespace vaelo::server
