// Reading a decimal integer at the start of a text, as C's atoi and _atoi64
// read one but without their undefined behaviour on overflow: leading white
// space (space, \t, \n, \v, \f, \r), an optional sign, then the decimal
// digits up to the first other character; no digits give 0. A value beyond
// the result's range saturates at the nearer limit. Never reads past the
// text. Thread-safe: no state.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/export.h"

namespace kv::text {

KV_PLATFORM_API int64_t ParseLeadingInt64(std::string_view text);
KV_PLATFORM_API int32_t ParseLeadingInt32(std::string_view text);

}  // namespace kv::text
