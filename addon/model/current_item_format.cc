#include "addon/model/current_item_format.h"

#include <algorithm>
#include <string_view>

#include "platform/text/integer.h"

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
  format.size = kv::text::ParseLeadingInt64(size);  // as _atoi64 reads it
}
