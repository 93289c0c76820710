/*
 * Converts between packed 16-bit date and time words and time_t by way of the C library's
 * broken-down local time, so results depend on the process's time zone. Unpacking refuses bad
 * fields, packing clamps to the years the format can hold, and formatting checks nothing.
 */
#include "cabinet/dos_time.h"

#include <cstdio>

namespace cab {

std::optional<time_t> DosToLocalTime(uint16_t date, uint16_t time) {
  const int year = 1980 + (date >> 9);
  const int month = (date >> 5) & 0x0F;
  const int day = date & 0x1F;
  const int hour = time >> 11;
  const int minute = (time >> 5) & 0x3F;
  const int second = (time & 0x1F) * 2;
  // The masks still let through month 15, hour 31, minute 63 and second 62; a day cannot exceed
  // 31.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value makes mktime work out itself whether daylight saving applies.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  // mktime normalises 31 April into 1 May: such a day does not exist.
  if (t == time_t(-1) || local.tm_mday != day || local.tm_mon != month - 1) return std::nullopt;
  return t;
}

DosDateTime LocalTimeToDos(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  // tm_year counts from 1900, so 80 is 1980 and 207 is 2107, the last year seven bits can hold.
  if (tm.tm_year < 80) return {uint16_t(1 << 5 | 1), 0};
  if (tm.tm_year > 207) return {uint16_t(127 << 9 | 12 << 5 | 31), uint16_t(23 << 11 | 59 << 5 | 29)};
  return {uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday),
          uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2)};
}

std::string FormatDosDateTime(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980u,
                (date >> 5) & 0x0Fu, date & 0x1Fu, unsigned(time >> 11), (time >> 5) & 0x3Fu,
                (time & 0x1Fu) * 2);
  return text;
}

}  // namespace cab
