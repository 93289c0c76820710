/*
 * Checks ParseDateTimeText against a table of texts, each paired with the status and day count it
 * must give. Every row runs as a test of its own, and the rows cover shortened texts, ignored
 * tails, calendar limits and numbers too large for a field.
 */
#include "addon/model/date_time_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct DateCase {
  // Only the pointer is copied into the test parameter, so the text must outlive the run, as a
  // string literal does.
  const char* text;
  bool valid;
  double date;  // expected days since 30 December 1899 when valid
};

constexpr double kDay20070831 = 39325.0;  // 31 August 2007
// 77415 of 86400 seconds, about 0.896 of a day.
constexpr double k213015 = (21 * 3600 + 30 * 60 + 15) / 86400.0;

class ParseDateTimeTextCases : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDateTimeTextCases, GivesTheClassLibraryValue) {
  const DateCase& c = GetParam();
  const KvOleDateTime value = ParseDateTimeText(c.text);
  EXPECT_EQ(value.status, c.valid ? KV_DATETIME_VALID : KV_DATETIME_INVALID) << c.text;
  // An invalid row must give exactly the date 0.0, so its date column is not used. The tolerance
  // is about 86 microseconds, so an error of one second (about 1.16e-5 days) fails.
  EXPECT_NEAR(value.date, c.valid ? c.date : 0.0, 1e-9) << c.text;
}

// Before the epoch the time of day still adds to the magnitude: 06:00 on day -1 is -1.25, not
// -0.75. In "2007--31" the second separator stands where the month should start, so the loop stops
// with month 0. A zone suffix is dropped without shifting the time.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateTimeTextCases,
    ::testing::Values(DateCase{"2007-08-31T21:30:15", true, kDay20070831 + k213015},
                      DateCase{"2007-08-31T21:30:15.500", true, kDay20070831 + k213015},
                      DateCase{"2007-08-31T21:30:15+09:00", true, kDay20070831 + k213015},
                      DateCase{"2007-08-31", true, kDay20070831},        // date only: midnight
                      DateCase{"2007-08-31T21", true, kDay20070831 + 21 / 24.0},
                      DateCase{"1899-12-30T00:00:00", true, 0.0},
                      DateCase{"1899-12-29T06:00:00", true, -1.25},     // before the epoch
                      DateCase{"2008-02-29T00:00:00", true, 39507.0},   // leap year
                      DateCase{"2000-02-29", true, 36585.0},            // divisible by 400
                      DateCase{"2007-02-29T00:00:00", false, 0},        // no leap year
                      DateCase{"1900-02-29", false, 0},                 // divisible by 100
                      DateCase{"", false, 0},
                      DateCase{"garbage", false, 0},
                      DateCase{"2007", false, 0},                        // month 0
                      DateCase{"2007-13-01", false, 0},
                      DateCase{"2007-04-31", false, 0},
                      DateCase{"2007-08-31T24:00:00", false, 0},
                      DateCase{"2007-08-31T23:60:00", false, 0},
                      DateCase{"2007-08-31T23:59:60", false, 0},
                      DateCase{"0099-12-31", false, 0},                  // below year 100
                      DateCase{"10000-01-01", false, 0},
                      DateCase{"99999999999999999999-01-01", false, 0},  // overlong number
                      DateCase{"2007-08-31T21:30:99999999999999999999", false, 0},
                      DateCase{"-2007-08-31", false, 0},                 // empty first field
                      DateCase{"2007--31", false, 0},                    // empty month stops
                      // Just above 2^32: month 8 and year 2007 once cut to 32 bits.
                      DateCase{"2007-4294967304-31T21:30:15", false, 0},
                      DateCase{"4294969303-08-31T21:30:15", false, 0},
                      DateCase{"2007-08-4294967327T21:30:15", false, 0},   // day 31
                      DateCase{"2007-08-31T4294967317:30:15", false, 0}));  // hour 21

}  // namespace
