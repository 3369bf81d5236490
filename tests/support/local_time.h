// A civil date and time as the test's time zone has it, for tests of local-time texts.
#pragma once

#include <ctime>

namespace quarvel::test {

inline std::tm LocalTm(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return local;
}

inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local = LocalTm(year, month, day, hour, minute, second);
  return std::mktime(&local);
}

}  // namespace quarvel::test
