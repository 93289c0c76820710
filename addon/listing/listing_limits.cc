/*
 * Starts from the struct's defaults and overwrites a field just when its variable yields a number,
 * so one bad value leaves the other settings in force.
 */
#include "addon/listing/listing_limits.h"

#include <optional>

#include "platform/text/environment_number.h"

using kv::text::NumberFromEnvironment;

ListingLimits ListingLimits::FromEnvironment() {
  ListingLimits limits;
  if (auto items = NumberFromEnvironment("KV_UPNP_MAX_ITEMS", 1, 100'000'000)) limits.max_items = *items;
  if (auto bytes = NumberFromEnvironment("KV_UPNP_MAX_ITEM_BYTES", uint64_t{1} << 20, uint64_t{64} << 30)) {
    limits.max_item_bytes = *bytes;
  }
  if (auto requests = NumberFromEnvironment("KV_UPNP_MAX_REQUESTS", 1, 100'000'000)) limits.max_requests = *requests;
  // The upper bound is seven days: 7 * 86,400 = 604,800 seconds.
  if (auto seconds = NumberFromEnvironment("KV_UPNP_MAX_LISTING_SECONDS", 1, 604'800)) {
    limits.max_duration = std::chrono::seconds(*seconds);
  }
  return limits;
}
