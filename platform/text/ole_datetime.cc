/*
 * Turns calendar fields into a day count with a time-of-day fraction. The fields are checked
 * first; then both the date and the epoch are counted from 1970 and subtracted, so the 1970 base
 * cancels out.
 */
#include "platform/text/ole_datetime.h"

#include <cstdint>

namespace kv::text {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1970 of a Gregorian date (proleptic).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is taken to start in March, which puts the leap day last: January and February belong
  // to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

KvOleDateTime MakeOleDateTime(int year, int month, int day, int hour, int minute, int second) {
  const KvOleDateTime invalid{0.0, KV_DATETIME_INVALID};
  if (year < 100 || year > 9999 || month < 1 || month > 12) return invalid;
  // The month must be checked before this, as it indexes the table of month lengths.
  if (day < 1 || day > DaysInMonth(year, month)) return invalid;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return invalid;

  // This is -25569, so 1 January 1970 becomes day 25569.
  static const int64_t kEpoch = DaysFromCivil(1899, 12, 30);
  const int64_t days = DaysFromCivil(year, month, day) - kEpoch;
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the whole part counts back while the fraction still
  // counts forward from midnight: 29 December 1899 06:00 is -1.25.
  const double date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return {date, KV_DATETIME_VALID};
}

}  // namespace kv::text
