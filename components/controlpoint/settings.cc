#include "components/controlpoint/settings.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace kv::controlpoint {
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

Settings Settings::FromEnvironment() {
  Settings settings;
  if (const char* name = std::getenv("KV_UPNP_INTERFACE")) settings.interface_name = name;
  if (auto poll = NumberFromEnvironment("KV_UPNP_POLL_SECONDS", 0, 3600)) settings.poll_interval = std::chrono::seconds(*poll);
  if (auto search = NumberFromEnvironment("KV_UPNP_SEARCH_SECONDS", 0, 3600)) {
    settings.search_interval = std::chrono::seconds(*search);
  }
  if (auto timeout = NumberFromEnvironment("KV_UPNP_ACTION_TIMEOUT_SECONDS", 1, 600)) {
    settings.action_timeout = std::chrono::seconds(*timeout);
  }
  if (auto bytes = NumberFromEnvironment("KV_UPNP_MAX_RESULT_BYTES", 1u << 10, 128u << 20)) {
    settings.max_result_bytes = static_cast<size_t>(*bytes);
  }
  return settings;
}

}  // namespace kv::controlpoint
