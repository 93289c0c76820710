#include "addon/model/date_time_text.h"

#include "platform/text/integer.h"

KvOleDateTime ParseDateTimeText(std::string_view text) {
  int fields[5] = {0, 0, 0, 0, 0};  // year, month, day, hour, minute
  size_t position = 0;
  for (int f = 0; f < 5; ++f) {
    // The separator that ends this field: "-" for year and month, "T" for
    // the day, ":" for hour and minute.
    const char separator = f < 2 ? '-' : (f == 2 ? 'T' : ':');
    const size_t found = text.find(separator, position);
    const size_t field_end = found == std::string_view::npos ? text.size() : found;
    if (field_end == position) break;  // text used up, or separator right here
    fields[f] = kv::text::ParseLeadingInt32(text.substr(position, field_end - position));
    position = found == std::string_view::npos ? text.size() : found + 1;
  }
  const int second = kv::text::ParseLeadingInt32(text.substr(position));
  return kv::text::MakeOleDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], second);
}
