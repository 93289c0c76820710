// MS-DOS dates and times as cabinets store them (date: bits 15-9 year since
// 1980, 8-5 month, 4-0 day; time: 15-11 hour, 10-5 minute, 4-0 seconds / 2),
// read and written as local time.
//
// Thread-safe: the reentrant C library calls only.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace cab {

struct DosDateTime {
  uint16_t date;
  uint16_t time;
};

// The point in time of a DOS date and time, or nothing when a field is out
// of range or the day does not exist (31 April, 29 February 2023).
std::optional<time_t> DosToLocalTime(uint16_t date, uint16_t time);

// The DOS date and time of t; a time before 1980 gives 1980-01-01 00:00:00,
// one after 2107 gives 2107-12-31 23:59:58.
DosDateTime LocalTimeToDos(time_t t);

// "YYYY-MM-DD HH:MM:SS" of the fields as stored, valid or not.
std::string FormatDosDateTime(uint16_t date, uint16_t time);

}  // namespace cab
