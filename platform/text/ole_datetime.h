/* OLE Automation date-time as the class library keeps it: days since
 * 30 December 1899 (the fraction is the time of day) and a status, 0 valid,
 * 1 invalid. 12 bytes with 4-byte packing, the layout hosts share. */
#ifndef KV_PLATFORM_TEXT_OLE_DATETIME_H_
#define KV_PLATFORM_TEXT_OLE_DATETIME_H_

#include <stdint.h>

#pragma pack(push, 4)
typedef struct KvOleDateTime {
  double date;
  int32_t status;
} KvOleDateTime;
#pragma pack(pop)

enum { KV_DATETIME_VALID = 0, KV_DATETIME_INVALID = 1 };

#ifdef __cplusplus
#include "platform/export.h"

namespace kv::text {

// The date-time of those calendar fields, validated as the class library
// does: year 100 to 9999, month 1 to 12, a day within the month (Gregorian
// leap years), hour 0 to 23, minute and second 0 to 59. Out of range:
// status invalid and date 0.0.
KV_PLATFORM_API KvOleDateTime MakeOleDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace kv::text
#endif

#endif /* KV_PLATFORM_TEXT_OLE_DATETIME_H_ */
