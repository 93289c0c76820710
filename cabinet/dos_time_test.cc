// DOS dates and times to and from local time.
#include "cabinet/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Packs without checking, so tests can build invalid dates too: 2025-06-15 gives 45 << 9 | 6 << 5
// | 15 = 23247, and month 0 or 13 still fits its four bits.
constexpr uint16_t Date(int year, int month, int day) {
  return uint16_t((year - 1980) << 9 | month << 5 | day);
}
// Halving drops an odd second, so only even seconds survive a round trip.
constexpr uint16_t Time(int hour, int minute, int second) {
  return uint16_t(hour << 11 | minute << 5 | second / 2);
}

// Fixes the zone to UTC before each test, because the conversions use local time and the expected
// time_t values would otherwise vary by machine.
class DosTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(DosTimeTest, ValidFieldsRoundTrip) {
  const std::optional<time_t> t = cab::DosToLocalTime(Date(2025, 6, 15), Time(13, 45, 30));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(*t, 1749995130);
  const cab::DosDateTime back = cab::LocalTimeToDos(*t);
  EXPECT_EQ(back.date, Date(2025, 6, 15));
  EXPECT_EQ(back.time, Time(13, 45, 30));
  EXPECT_EQ(cab::FormatDosDateTime(back.date, back.time), "2025-06-15 13:45:30");
  EXPECT_TRUE(cab::DosToLocalTime(Date(2024, 2, 29), 0).has_value()) << "a leap day";
  EXPECT_TRUE(cab::DosToLocalTime(Date(1980, 1, 1), 0).has_value());
}

// Covers both kinds of refusal: fields outside their range, and days such as 31 April that pass
// the range check and are caught only because mktime moves them to another date. 2100 is not a
// leap year, so its 29 February is refused as well.
TEST_F(DosTimeTest, FieldsOutOfRangeAndDaysThatDoNotExistAreRefused) {
  const std::pair<uint16_t, uint16_t> refused[] = {
      {Date(2025, 0, 1), 0},           {Date(2025, 13, 1), 0},         {Date(2025, 1, 0), 0},
      {Date(2025, 4, 31), 0},          {Date(2023, 2, 29), 0},         {Date(2100, 2, 29), 0},
      {Date(2025, 1, 1), Time(24, 0, 0)}, {Date(2025, 1, 1), Time(0, 60, 0)},
      {Date(2025, 1, 1), uint16_t(30)},  // 60 seconds
      {0xFFFF, 0xFFFF},
  };
  for (const auto& [date, time] : refused) {
    EXPECT_FALSE(cab::DosToLocalTime(date, time).has_value()) << std::hex << date << " " << time;
  }
}

TEST_F(DosTimeTest, TimesOutsideTheDosRangeAreClamped) {
  // Time 0 lies in 1970, below the first DOS year.
  cab::DosDateTime early = cab::LocalTimeToDos(0);
  EXPECT_EQ(cab::FormatDosDateTime(early.date, early.time), "1980-01-01 00:00:00");
  cab::DosDateTime late = cab::LocalTimeToDos(time_t(5000000000));  // in 2128
  EXPECT_EQ(cab::FormatDosDateTime(late.date, late.time), "2107-12-31 23:59:58");
}

}  // namespace
