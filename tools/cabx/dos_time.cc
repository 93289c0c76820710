/*
 * Local time is packed into two 16-bit words and unpacked again, with the year counted from 1980
 * and seconds halved, so a round trip loses an odd second.
 */
#include "tools/cabx/dos_time.h"

#include <cstdio>

namespace cabx {

DosDateTime ToDos(time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) return {uint16_t(1 << 5 | 1), 0};  // before 1980: 1980-01-01
  // 2024-03-15 10:30:45 gives date 0x586F and time 0x53D6, which read back as 10:30:44.
  return {uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday),
          uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2)};
}

time_t FromDos(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59) {
    return -1;
  }
  // Lets mktime decide whether daylight saving time applied.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Fields are printed unchecked: a date of 0 shows as 1980-00-00.
std::string FormatDos(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980u,
                (date >> 5) & 0x0Fu, date & 0x1Fu, unsigned(time >> 11), (time >> 5) & 0x3Fu,
                (time & 0x1Fu) * 2);
  return text;
}

}  // namespace cabx
