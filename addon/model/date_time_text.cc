#include "addon/model/date_time_text.h"

#include <climits>

namespace {

// Like C's atoi on a field: leading blanks, an optional sign, the leading
// digits; no digits give 0. Values beyond int saturate, so an overlong
// number is simply out of range.
int AtoiField(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  long long value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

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
    fields[f] = AtoiField(text.substr(position, field_end - position));
    position = found == std::string_view::npos ? text.size() : found + 1;
  }
  const int second = AtoiField(text.substr(position));
  return kv::text::MakeOleDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], second);
}
