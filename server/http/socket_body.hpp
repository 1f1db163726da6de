#pragma once
// Large request bodies read straight from the connection's socket in blocks of a megabyte.
// The HTTP library (Debian's compiled cpp-httplib) reads a body 4 KB at a time with a poll
// before every read, a size fixed when the library was built; a 200 MB upload then costs a
// hundred thousand system calls and arrives at a fraction of disk speed.
#include <httplib.h>

#include <cstddef>
#include <cstdint>

namespace vaelo::server {

// Bodies from this size on are read in large blocks; smaller ones go through the library.
inline constexpr uint64_t kLargeBodyBytes = 1u << 20;
inline constexpr size_t kBodyBlockBytes = 1u << 20;

// A reader that hands `receiver` the body of `req` in blocks of up to kBodyBlockBytes when the
// body has a Content-Length of at least kLargeBodyBytes and the connection's socket can be
// found; otherwise it is `library` itself. `readTimeoutSeconds` bounds every wait for bytes.
httplib::ContentReader largeBlockReader(const httplib::Request& req, const httplib::ContentReader& library,
                                        int readTimeoutSeconds);

}  // namespace vaelo::server
