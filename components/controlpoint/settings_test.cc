// The component's settings: accepted values, and values out of range or not
// numbers, which leave the default in place.
#include "components/controlpoint/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::controlpoint {
namespace {

// Each row sets one variable, reads the settings and compares the one field that variable governs.
// The rows sit on both sides of a bound where they can: 3600 is taken and 3601 gives the default,
// 1024 is taken and 1023 gives 8 MiB.
TEST(SettingsTest, ReadsValuesInRangeAndIgnoresTheRest) {
  struct Case {
    const char* variable;
    const char* value;
    long expected;  // seconds, or bytes for the result bound
  } cases[] = {
      {"KV_UPNP_POLL_SECONDS", "3", 3},          {"KV_UPNP_POLL_SECONDS", "0", 0},
      {"KV_UPNP_POLL_SECONDS", "3601", 10},      {"KV_UPNP_POLL_SECONDS", "5s", 10},
      {"KV_UPNP_POLL_SECONDS", "", 10},          {"KV_UPNP_POLL_SECONDS", "-1", 10},
      {"KV_UPNP_SEARCH_SECONDS", "0", 0},        {"KV_UPNP_SEARCH_SECONDS", "3600", 3600},
      {"KV_UPNP_SEARCH_SECONDS", "x", 60},       {"KV_UPNP_ACTION_TIMEOUT_SECONDS", "1", 1}, {"KV_UPNP_ACTION_TIMEOUT_SECONDS", "0", 20},
      {"KV_UPNP_MAX_RESULT_BYTES", "1024", 1024}, {"KV_UPNP_MAX_RESULT_BYTES", "1023", 8 << 20},
      {"KV_UPNP_MAX_RESULT_BYTES", "99999999999999999999", 8 << 20},
  };
  for (const Case& c : cases) {
    setenv(c.variable, c.value, 1);
    const Settings settings = Settings::FromEnvironment();
    // Cleared before anything is checked, so no row sees the value of the one before it.
    unsetenv(c.variable);
    const std::string variable = c.variable;
    // Picks the field by the variable's name; a name that matches none of the three falls through
    // to the result bound, so a row for a new variable needs its own branch here.
    const long actual = variable == "KV_UPNP_POLL_SECONDS"             ? settings.poll_interval.count()
                        : variable == "KV_UPNP_SEARCH_SECONDS"         ? settings.search_interval.count()
                        : variable == "KV_UPNP_ACTION_TIMEOUT_SECONDS" ? settings.action_timeout.count()
                                                                       : static_cast<long>(settings.max_result_bytes);
    EXPECT_EQ(actual, c.expected) << c.variable << "=" << c.value;
  }
}

TEST(SettingsTest, InterfaceIsTakenAsGiven) {
  // Holds only if the variable is unset in the environment the test is run from.
  EXPECT_EQ(Settings::FromEnvironment().interface_name, "");
  setenv("KV_UPNP_INTERFACE", "veth0", 1);
  EXPECT_EQ(Settings::FromEnvironment().interface_name, "veth0");
  unsetenv("KV_UPNP_INTERFACE");
}

}  // namespace
}  // namespace kv::controlpoint
