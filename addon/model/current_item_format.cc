#include "addon/model/current_item_format.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

// Like C's _atoi64: leading blanks, an optional sign, decimal digits up to
// the first other character; no digits give 0. Stops at end (exclusive).
// Values beyond 64 bits saturate rather than overflow.
int64_t ParseInt64(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t value = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

}  // namespace

CurrentItemFormat& TheCurrentItemFormat() {
  static CurrentItemFormat format;
  return format;
}

void SetCurrentItemFormat(const char* text) {
  const std::string_view whole(text);
  size_t position = 0;
  // A line runs to the next CR or the end; after it the position moves past
  // the CR and one more character (the LF), which is never looked at. Lines
  // missing from a short text read as empty.
  auto next_line = [&]() {
    if (position >= whole.size()) return std::string_view();
    const size_t cr = whole.find('\r', position);
    const size_t line_end = cr == std::string_view::npos ? whole.size() : cr;
    const std::string_view line = whole.substr(position, line_end - position);
    position = cr == std::string_view::npos ? whole.size() : std::min(cr + 2, whole.size());
    return line;
  };
  const std::string_view mime = next_line();
  next_line();  // DLNA profile
  next_line();  // duration
  const std::string_view size = next_line();

  CurrentItemFormat& format = TheCurrentItemFormat();
  format.mimeType.assign(mime);
  format.size = ParseInt64(size.data(), size.data() + size.size());
}
