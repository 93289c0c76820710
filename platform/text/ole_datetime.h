// Making OLE Automation date-times (KvOleDateTime, declared with the types
// hosts share) from calendar fields. Thread-safe: no state.
#pragma once

#include "include/kvshared.h"
#include "platform/export.h"

namespace kv::text {

// The date-time of those calendar fields, validated as the class library
// does: year 100 to 9999, month 1 to 12, a day within the month (Gregorian
// leap years), hour 0 to 23, minute and second 0 to 59. Out of range:
// status invalid and date 0.0.
KV_PLATFORM_API KvOleDateTime MakeOleDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace kv::text
