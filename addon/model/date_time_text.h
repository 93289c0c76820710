// ParseDateTimeText: the scheduled times of an item as date-times.
#pragma once

#include <string_view>

#include "platform/text/ole_datetime.h"

// Reads year "-" month "-" day "T" hour ":" minute ":" second, each field up
// to its separator (or the end) converted like atoi; fields missing from the
// text are 0 and anything after the second's digits is ignored. Invalid
// calendar values give status invalid and date 0.0.
KvOleDateTime ParseDateTimeText(std::string_view text);
