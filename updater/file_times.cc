/*
 * Unpacks the bit fields of a DOS date and time, checks their ranges and lets mktime both convert
 * them and expose impossible days.
 */
#include "updater/file_times.h"

namespace kv::updater {

bool DosDateTimeToLocalTime(uint16_t date, uint16_t time, struct timespec* out) {
  // For example, date 0x58CF gives 44, 6 and 15, so 15 June 2024; time 0x6D45 gives 13:42:10.
  int year = 1980 + (date >> 9);
  int month = (date >> 5) & 0x0F;
  int day = date & 0x1F;
  int hour = time >> 11;
  int minute = (time >> 5) & 0x3F;
  int second = (time & 0x1F) * 2;
  // The fields can hold more than a clock shows: a seconds field of 30 becomes 60 and is refused.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return false;
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applied on that date.
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  // mktime normalises 31 April into 1 May: such a day does not exist.
  if (t == static_cast<time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1) {
    return false;
  }
  out->tv_sec = t;
  out->tv_nsec = 0;
  return true;
}

}  // namespace kv::updater
