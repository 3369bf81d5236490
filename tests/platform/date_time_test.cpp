/*
 * Tests the date functions: civil dates round-trip through day numbers that count from 1899-12-30
 * as day 0, invalid dates give no day number, and Unix seconds plus nanoseconds become fractional
 * day numbers.
 */
#include "core/platform/date_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quarvel {
namespace {

TEST(DateTimeTest, CivilDatesAndDayNumbersRoundTrip) {
  struct Case {
    int year;
    unsigned month, day;
    int64_t day_number;
  };
  // 1970-01-01 is day 25569, which is why Unix time 0 maps to 25569.0. Dates before 1899-12-30 are
  // negative.
  const Case cases[] = {
      {1899, 12, 30, 0},    {1970, 1, 1, 25569}, {1900, 3, 1, 61},        {2000, 2, 29, 36585},
      {1800, 1, 1, -36522}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465}, {1601, 1, 1, -109205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    ASSERT_EQ(DayNumberOf(c.year, c.month, c.day), c.day_number);
    const CivilDate civil = CivilDateOf(c.day_number);
    EXPECT_EQ(civil.year, c.year);
    EXPECT_EQ(civil.month, c.month);
    EXPECT_EQ(civil.day, c.day);
  }
}

TEST(DateTimeTest, InvalidCivilDatesHaveNoDayNumber) {
  EXPECT_FALSE(DayNumberOf(1900, 2, 29));  // 1900 was not a leap year
  EXPECT_FALSE(DayNumberOf(2023, 4, 31));
  EXPECT_FALSE(DayNumberOf(2023, 13, 1));
  EXPECT_FALSE(DayNumberOf(2023, 0, 10));
  EXPECT_FALSE(DayNumberOf(2023, 1, 0));
  // Far outside the calendar: a harmless default instead of undefined arithmetic.
  EXPECT_EQ(CivilDateOf(INT64_MAX).year, 1899);
}

TEST(DateTimeTest, UnixTimes) {
  EXPECT_DOUBLE_EQ(DateTimeFromUnix(0), 25569.0);
  EXPECT_DOUBLE_EQ(DateTimeFromUnix(1678881600), 45000.5);  // 2023-03-15 12:00 UTC
  // One day before the epoch plus 500000000 ns is day 25568 plus half a second, i.e. 0.5 / 86400
  // of a day.
  EXPECT_DOUBLE_EQ(DateTimeFromUnix(-86400, 500'000'000), 25568.0 + 0.5 / 86400.0);
}

}  // namespace
}  // namespace quarvel
