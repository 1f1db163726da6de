/*
 * Derives WebKit's per-origin and total storage ratios from the capacity of the disk.
 */
#include "app/storage_limits.h"

#include <algorithm>

namespace vaelo::host {

namespace {
constexpr double kOriginShare = 0.6;
constexpr double kTotalShare = 0.8;
constexpr double kMaxShare = 0.9;
constexpr double kOriginFloorBytes = 6.0 * 1024 * 1024 * 1024;
}  // namespace

StorageRatios storageRatiosFor(std::uint64_t diskCapacityBytes) {
  double origin = kOriginShare;
  if (diskCapacityBytes > 0)
    origin = std::clamp(kOriginFloorBytes / static_cast<double>(diskCapacityBytes), kOriginShare, kMaxShare);
  return {origin, std::max(kTotalShare, origin)};
}

}  // namespace vaelo::host
