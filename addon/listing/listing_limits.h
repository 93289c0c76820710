// The bounds of one listing run, so that a hostile or endless server cannot
// exhaust the host: a run that reaches one stops sending requests and filing
// items, keeps what it has filed and ends as usual (state Listed, then
// listingDone). Read from the environment when a run starts:
//
//   KV_UPNP_MAX_ITEMS             items one run files for its server, 1 to
//                                 100,000,000 (default 250,000: a library of
//                                 200,000 items fits with room to spare)
//   KV_UPNP_MAX_ITEM_BYTES        bytes of item text one run files, 1 MiB to
//                                 64 GiB (default 256 MiB: 200,000 items of
//                                 1.3 KiB of text each)
//   KV_UPNP_MAX_REQUESTS          Search and Browse requests of one run, 1 to
//                                 100,000,000 (default 1,000,000: a browse of
//                                 200,000 items in containers of one item each,
//                                 two requests a container, fits)
//   KV_UPNP_MAX_LISTING_SECONDS   length of one run, 1 to 604,800 (default
//                                 3600: that many requests to a server that
//                                 answers in a few milliseconds)
// A value that is not a whole number in its range is ignored (the default
// holds).
#pragma once

#include <chrono>
#include <cstdint>

struct ListingLimits {
  uint64_t max_items = 250'000;
  uint64_t max_item_bytes = uint64_t{256} << 20;
  uint64_t max_requests = 1'000'000;
  std::chrono::steady_clock::duration max_duration = std::chrono::seconds(3600);

  // The limits as the environment gives them now.
  static ListingLimits FromEnvironment();
};
