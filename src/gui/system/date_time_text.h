// The date and time of a record as the views show them: converted from UTC to local time and
// written in a locale's short date and long time (without a time zone), empty for no date.
#pragma once

#include <QFontMetrics>
#include <QLocale>
#include <QString>

#include "core/platform/date_time.h"

namespace quarvel {

class DateTimeText {
 public:
  explicit DateTimeText(const QLocale& locale = QLocale());
  QString operator()(TDateTime utc) const;
  // The widest text the formats give in `metrics`, in pixels: every month (names differ in
  // width) with two-digit days and hours, morning and evening.
  int WidestText(const QFontMetrics& metrics) const;

 private:
  QLocale locale_;
  QString date_format_;
  QString time_format_;
};

}  // namespace quarvel
