#include "gui/system/date_time_text.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdint>

namespace quarvel {

namespace {

// A locale's long time format without its time-zone field (record times are shown in local
// time and carry no zone).
QString TimeFormatWithoutZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out.append(c);
  }
  return out.simplified();
}

}  // namespace

DateTimeText::DateTimeText(const QLocale& locale)
    : locale_(locale),
      date_format_(locale.dateFormat(QLocale::ShortFormat)),
      time_format_(TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat))) {}

QString DateTimeText::operator()(TDateTime utc) const {
  TDateTime local = 0;
  if (!UtcToLocal(utc, local) || std::trunc(local) == 0) return {};
  // Whole seconds, so a time just below midnight does not round up into the next day.
  const int64_t seconds = std::llround(local * kSecondsPerDay);
  int64_t days = seconds / kSecondsPerDay;
  int64_t second_of_day = seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const QDate date = QDate(1899, 12, 30).addDays(days);
  const QTime time = QTime(0, 0).addSecs(static_cast<int>(second_of_day));
  return locale_.toString(date, date_format_) + QLatin1Char(' ') +
         locale_.toString(time, time_format_);
}

}  // namespace quarvel
