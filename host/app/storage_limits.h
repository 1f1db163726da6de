#pragma once
#include <cstdint>

namespace vaelo::host {

// The web data store's limits, as shares of the capacity of the disk that holds it
// (WebKit's "origin-storage-ratio" and "total-storage-ratio"). WebKit's own default is a
// fixed 1 GiB per origin, far too small for an offline library of full-length masters.
struct StorageRatios {
  double origin = 0;  // one origin (the program's page); a write past it throws QuotaExceededError
  double total = 0;   // all origins together; past it WebKit evicts whole origins
};

// Let the program's page hold the larger of 60% of the disk and 6 GiB (80 tracks of
// 60 MB with room for the query cache), never more than 90%; all origins together
// 80% of the disk, and never less than one origin may use. A capacity of 0 (unknown)
// gives the 60% / 80% shares.
StorageRatios storageRatiosFor(std::uint64_t diskCapacityBytes);

}  // namespace vaelo::host
