/*
 * Sets one environment variable at a time, reads the limits anew and compares the field that
 * belongs to it, so that a rejected value shows up as that field's default.
 */
#include "addon/listing/listing_limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Any name but the three compared falls through to the duration, so a new setting needs a line of
// its own here, or its cases would be checked against seconds.
uint64_t Read(const std::string& variable, const ListingLimits& limits) {
  if (variable == "KV_UPNP_MAX_ITEMS") return limits.max_items;
  if (variable == "KV_UPNP_MAX_ITEM_BYTES") return limits.max_item_bytes;
  if (variable == "KV_UPNP_MAX_REQUESTS") return limits.max_requests;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(limits.max_duration).count());
}

TEST(ListingLimitsTest, ReadsEachSettingWithinItsRange) {
  struct Case {
    const char* variable;
    const char* value;  // null: unset
    uint64_t expected;
  };
  const Case cases[] = {
      {"KV_UPNP_MAX_ITEMS", nullptr, 250'000},
      {"KV_UPNP_MAX_ITEMS", "1", 1},
      {"KV_UPNP_MAX_ITEMS", "0", 250'000},
      {"KV_UPNP_MAX_ITEMS", "100000001", 250'000},
      {"KV_UPNP_MAX_ITEMS", "12k", 250'000},
      {"KV_UPNP_MAX_ITEMS", "-5", 250'000},
      {"KV_UPNP_MAX_ITEM_BYTES", nullptr, 256u << 20},
      {"KV_UPNP_MAX_ITEM_BYTES", "1048576", 1u << 20},
      {"KV_UPNP_MAX_ITEM_BYTES", "1048575", 256u << 20},
      {"KV_UPNP_MAX_REQUESTS", nullptr, 1'000'000},
      {"KV_UPNP_MAX_REQUESTS", "7", 7},
      {"KV_UPNP_MAX_REQUESTS", "", 1'000'000},
      {"KV_UPNP_MAX_LISTING_SECONDS", nullptr, 3600},
      {"KV_UPNP_MAX_LISTING_SECONDS", "90", 90},
      {"KV_UPNP_MAX_LISTING_SECONDS", "604801", 3600},
      {"KV_UPNP_MAX_LISTING_SECONDS", "99999999999999999999", 3600},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable instead of leaving it alone, so that a setting inherited
    // from the surrounding environment cannot replace the expected default.
    if (c.value != nullptr) {
      setenv(c.variable, c.value, 1);
    } else {
      unsetenv(c.variable);
    }
    EXPECT_EQ(Read(c.variable, ListingLimits::FromEnvironment()), c.expected)
        << c.variable << "=" << (c.value != nullptr ? c.value : "(unset)");
    // Later tests in this process would otherwise read the last case's value.
    unsetenv(c.variable);
  }
}

}  // namespace
