/*
 * Reads one environment variable as a bounded unsigned number.
 */
#include "platform/text/environment_number.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace kv::text {

std::optional<uint64_t> NumberFromEnvironment(const char* name, uint64_t low, uint64_t high) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view view(text);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  // Parsing "12x" stops at x, so the end check refuses it; empty or overflowing text sets error.
  if (error != std::errc() || end != view.data() + view.size() || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace kv::text
