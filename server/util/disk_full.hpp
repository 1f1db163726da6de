#pragma once
// A write refused for lack of space (the disk or the owner's quota is full). The store and the
// object store throw it; the server answers every one the same way, 507 with kDiskFullText,
// and what was saved before stays as it was.
#include <cerrno>
#include <stdexcept>

namespace vaelo::server {

inline constexpr const char* kDiskFullText = "The server’s disk is full.";

class DiskFull : public std::runtime_error {
 public:
  DiskFull() : std::runtime_error(kDiskFullText) {}
};

inline bool isOutOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace vaelo::server
