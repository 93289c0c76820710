#include "addon/listing/listing_limits.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// The variable's value when it is a whole number from low to high.
std::optional<uint64_t> NumberFromEnvironment(const char* name, uint64_t low, uint64_t high) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view view(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

ListingLimits ListingLimits::FromEnvironment() {
  ListingLimits limits;
  if (auto items = NumberFromEnvironment("KV_UPNP_MAX_ITEMS", 1, 100'000'000)) limits.max_items = *items;
  if (auto bytes = NumberFromEnvironment("KV_UPNP_MAX_ITEM_BYTES", uint64_t{1} << 20, uint64_t{64} << 30)) {
    limits.max_item_bytes = *bytes;
  }
  if (auto requests = NumberFromEnvironment("KV_UPNP_MAX_REQUESTS", 1, 100'000'000)) limits.max_requests = *requests;
  if (auto seconds = NumberFromEnvironment("KV_UPNP_MAX_LISTING_SECONDS", 1, 604'800)) {
    limits.max_duration = std::chrono::seconds(*seconds);
  }
  return limits;
}
