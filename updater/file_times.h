// MS-DOS dates and times, as cabinets store them, to this system's times.
// Thread-safe (uses the reentrant C library calls only).
#pragma once

#include <cstdint>
#include <ctime>

namespace kv::updater {

// Converts a DOS date (bits 15-9 year since 1980, 8-5 month, 4-0 day) and
// time (15-11 hour, 10-5 minute, 4-0 seconds / 2), read as local time, to
// a point in time. False, *out untouched, when a field is out of range or
// names a day that does not exist.
bool DosDateTimeToLocalTime(uint16_t date, uint16_t time, struct timespec* out);

}  // namespace kv::updater
