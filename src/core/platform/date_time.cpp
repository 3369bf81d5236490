/*
 * Converts between TDateTime (days since 1899-12-30 as a double), proleptic Gregorian civil dates,
 * Unix time and local time. std::chrono day arithmetic does the calendar work. Local time comes
 * from localtime_r's tm_gmtoff, cached per quarter hour in a thread-local table.
 */
#include "core/platform/date_time.h"

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>

namespace quarvel {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Day 0 of TDateTime; 1970-01-01 lies 25569 days later, which is kUnixEpochDateTime.
constexpr sys_days kDayZero = sys_days(std::chrono::year(1899) / 12 / 30);

// What std::chrono::year can hold, with a margin for the month arithmetic.
constexpr int64_t kMinDayNumber = -11'000'000;
// Out-of-range day numbers make CivilDateOf return the default CivilDate, 1899-12-30.
constexpr int64_t kMaxDayNumber = 11'000'000;

}  // namespace

std::optional<int64_t> DayNumberOf(int year, unsigned month, unsigned day) {
  const year_month_day date{std::chrono::year(year), std::chrono::month(month),
                            std::chrono::day(day)};
  // ok() rejects dates such as February 30 or month 13, so only real dates get a number.
  if (!date.ok()) return std::nullopt;
  return (sys_days(date) - kDayZero).count();
}

CivilDate CivilDateOf(int64_t day_number) {
  if (day_number < kMinDayNumber || day_number > kMaxDayNumber) return {};
  const year_month_day date(kDayZero + days(day_number));
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day())};
}

TDateTime DateTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // 86400 seconds with 0 nanoseconds gives 25569 + 1 = 25570, which is 1970-01-02.
  return kUnixEpochDateTime +
         (static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9) /
             static_cast<double>(kSecondsPerDay);
}

bool UtcToLocal(TDateTime utc, TDateTime& local) {
  if (!std::isfinite(utc)) return false;
  const double seconds = (utc - kUnixEpochDateTime) * static_cast<double>(kSecondsPerDay);
  // Finite values outside roughly the years 1750 to 11500 are rejected before converting to
  // time_t.
  if (seconds < -7e10 || seconds > 3e11) return false;
  const int64_t t = static_cast<int64_t>(std::floor(seconds));
  // Zone offsets change only at whole quarter hours, so one lookup serves a quarter hour.
  const int64_t bucket = (t >= 0 ? t : t - 899) / 900;
  struct Entry {
    int64_t bucket;
    int64_t offset;
    bool valid;
  };
  // Thread-local, so no lock is needed. The table is direct-mapped by the bucket's low 12 bits,
  // and a slot whose bucket does not match is looked up again and overwritten.
  thread_local std::array<Entry, 4096> cache{};
  Entry& entry = cache[static_cast<size_t>(bucket) & (cache.size() - 1)];
  if (!entry.valid || entry.bucket != bucket) {
    const time_t tt = static_cast<time_t>(t);
    std::tm parts{};
    if (localtime_r(&tt, &parts) == nullptr) return false;
    entry = {bucket, static_cast<int64_t>(parts.tm_gmtoff), true};
  }
  local = utc + static_cast<double>(entry.offset) / static_cast<double>(kSecondsPerDay);
  return true;
}

TDateTime LocalTimeOffsetDays() {
  const time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC: 3600 gives 1/24 day, about 0.0417.
  return static_cast<double>(local.tm_gmtoff) / static_cast<double>(kSecondsPerDay);
}

}  // namespace quarvel
