#include "gui/system/date_time_text.h"

#include <QDate>
#include <QTime>
#include <algorithm>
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

int DateTimeText::WidestText(const QFontMetrics& metrics) const {
  int widest = 0;
  for (int month = 1; month <= 12; ++month) {
    for (const QTime time : {QTime(10, 58, 58), QTime(23, 58, 58)}) {
      const QString text = locale_.toString(QDate(2088, month, 28), date_format_) +
                           QLatin1Char(' ') + locale_.toString(time, time_format_);
      widest = std::max(widest, metrics.horizontalAdvance(text));
    }
  }
  return widest;
}

QString DateTimeText::operator()(TDateTime utc) const {
  TDateTime local = 0;
  if (!UtcToLocal(utc, local) || std::trunc(local) == 0) return {};
  // To the millisecond (a TDateTime holds no finer), then cut to the second, as the CSV export
  // does: 23:59:59.7 on 31 December stays on that day instead of rounding into the next year.
  const int64_t ms = std::llround(local * static_cast<double>(kSecondsPerDay * 1000));
  const int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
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
