// MS-DOS dates and times as cabinets store them, to and from POSIX times
// (local time). Thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace cabx {

struct DosDateTime {
  uint16_t date;
  uint16_t time;
};

DosDateTime ToDos(time_t t);

// -1 when the date or time is not a valid one.
time_t FromDos(uint16_t date, uint16_t time);

// "YYYY-MM-DD HH:MM:SS".
std::string FormatDos(uint16_t date, uint16_t time);

}  // namespace cabx
