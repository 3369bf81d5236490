// Dates as the program keeps them: TDateTime, days since 1899-12-30 with the time of day as
// the fraction (0 = no date; days before 1899-12-30 are negative). Record dates are UTC;
// display and export convert to local time. Every conversion between TDateTime, civil dates,
// Unix time and the local zone lives here, on the C++20 calendar types.
#pragma once

#include <cstdint>
#include <optional>

namespace quarvel {

using TDateTime = double;

// 1970-01-01 00:00 UTC.
inline constexpr TDateTime kUnixEpochDateTime = 25569.0;
inline constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
  int year = 1899;
  unsigned month = 12;
  unsigned day = 30;
};

// Day number (days since 1899-12-30) of a civil date; nullopt when it is no valid date.
std::optional<int64_t> DayNumberOf(int year, unsigned month, unsigned day);

// The civil date of a day number (proleptic Gregorian).
CivilDate CivilDateOf(int64_t day_number);

// A Unix time (seconds and nanoseconds since 1970-01-01 UTC) as a TDateTime.
TDateTime DateTimeFromUnix(int64_t seconds, int64_t nanoseconds = 0);

// Local time of a UTC TDateTime through the system's time zone rules (TZ honoured); false
// for values outside what the zone database can answer. Repeated calls are cheap: the zone
// offset is cached per quarter hour.
bool UtcToLocal(TDateTime utc, TDateTime& local);

// Local time minus UTC now, in days.
TDateTime LocalTimeOffsetDays();

}  // namespace quarvel
