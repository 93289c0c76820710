/*
 * Starts from the defaults in the header and overwrites a field only when its variable yields a
 * usable value, so each variable is judged by itself and a bad one leaves the others in force.
 */
#include "components/controlpoint/settings.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/text/environment_number.h"

namespace kv::controlpoint {

using kv::text::NumberFromEnvironment;

Settings Settings::FromEnvironment() {
  Settings settings;
  if (const char* name = std::getenv("KV_UPNP_INTERFACE")) settings.interface_name = name;
  if (auto poll = NumberFromEnvironment("KV_UPNP_POLL_SECONDS", 0, 3600)) settings.poll_interval = std::chrono::seconds(*poll);
  if (auto search = NumberFromEnvironment("KV_UPNP_SEARCH_SECONDS", 0, 3600)) {
    settings.search_interval = std::chrono::seconds(*search);
  }
  // Zero lies outside this range, unlike the two intervals above, where it means off: a call
  // always has a time limit.
  if (auto timeout = NumberFromEnvironment("KV_UPNP_ACTION_TIMEOUT_SECONDS", 1, 600)) {
    settings.action_timeout = std::chrono::seconds(*timeout);
  }
  if (auto bytes = NumberFromEnvironment("KV_UPNP_MAX_RESULT_BYTES", 1u << 10, 128u << 20)) {
    settings.max_result_bytes = static_cast<size_t>(*bytes);
  }
  return settings;
}

}  // namespace kv::controlpoint
