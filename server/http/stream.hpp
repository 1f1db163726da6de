#pragma once
// Answers written while they are sent: a long list goes out in pieces of about kStreamPiece
// bytes from one reused buffer, instead of being built whole first (a 50,000-track list is
// over 100 MB, and building it costs more in page faults and copies than in JSON).
#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace vaelo::server {

inline constexpr size_t kStreamPiece = 256u << 10;

// `next` appends the next piece to the (emptied) buffer and returns false once it has written
// the last one. It runs after the handler has returned, on the connection's thread, so it
// owns everything it reads (database lease, statement). A failure inside it ends the
// connection: the status has already gone out.
void streamJson(httplib::Response& res, std::function<bool(std::string&)> next);

}  // namespace vaelo::server
