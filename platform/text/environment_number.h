// Reading a numeric setting from the environment: the variable's value
// counts only when it is a whole decimal number (digits alone, no sign, no
// space) from low to high; otherwise the caller keeps its default.
// Thread-safe as far as getenv is (no one changes the environment meanwhile).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/export.h"

namespace kv::text {

KV_PLATFORM_API std::optional<uint64_t> NumberFromEnvironment(const char* name, uint64_t low, uint64_t high);

}  // namespace kv::text
