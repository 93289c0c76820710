/*
 * Parses leading digits into a saturating 64-bit value, which the 32-bit variant clamps further.
 */
#include "platform/text/integer.h"

#include <algorithm>
#include <limits>

namespace kv::text {

int64_t ParseLeadingInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The magnitude is gathered unsigned, so that the lowest value fits.
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // Checked before multiplying, so value never wraps: for a positive number and digit 8 the
    // bound is 922337203685477579, and a larger value becomes limit and stays there.
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  // Negating while unsigned turns 2^63 into the lowest int64_t without signed overflow.
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

int32_t ParseLeadingInt32(std::string_view text) {
  return static_cast<int32_t>(std::clamp<int64_t>(ParseLeadingInt64(text), std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace kv::text
